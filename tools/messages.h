// What the tool says when something fails: one line "NAME: cause" on standard error, the cause
// the library's sentence for the status (vekImage_statusText) or the tool's own words where it
// knows more (the format, reading or writing), with the operating system's reason where it gave
// one; and the exit statuses.
#pragma once

#include <string>

namespace vektool {

constexpr int kExitFailed = 1;        // a file could not be read or written
constexpr int kExitUsage = 2;         // a bad command line
constexpr int kExitInterrupted = 130; // Ctrl-C (128 + SIGINT)

// The name a path is shown by: "standard input" / "standard output" for "-".
std::string shownInput(const std::string &path);
std::string shownOutput(const std::string &path);

// -v: the messages of the coding libraries, and the tool's own notes about choices it made.
void setVerbose(bool verbose);
// Prints "NAME: text" under -v only.
void note(const std::string &name, const std::string &text);

// Prints "NAME: text" and returns kExitFailed.
int fail(const std::string &name, const std::string &text);
// Prints "vekimage: text" and returns kExitUsage.
int usageError(const std::string &text);
// Prints "NAME: text" and returns kExitUsage.
int usageError(const std::string &name, const std::string &text);

// The cause of a failed read of a file of `type`, or of a failed write. The tool has opened an
// input itself before the library reads it, so a library that cannot open it found the content
// unusable. osError: errno after the library returned (0 when unknown); a write that failed for a
// reason the system gave (a full disk, a file size limit) names it.
std::string readFailure(int status, int type);
std::string writeFailure(int status, int type, int osError);

// "No such file or directory", "Permission denied", ...
std::string osReason(int error);

}  // namespace vektool

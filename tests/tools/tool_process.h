// The vekimage tool run as a child process the test controls: its arguments passed as they are
// (no shell), standard input from a file, standard output to a file, standard error read by the
// test while it runs, a signal sent mid-way, the file size limit lowered, and, for a test run as
// root, the capabilities that override file permissions dropped so that permissions count.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vek::test {

struct ToolLaunch {
    ToolLaunch(std::vector<std::string> arguments) : args(std::move(arguments)) {}  // NOLINT: from a list
    std::vector<std::string> args;  // after the program's name
    std::string input;              // standard input from this file; empty: /dev/null
    std::string output;             // standard output to this file; empty: into `text` with stderr
    bool obeyPermissions = false;   // root: without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
    long fileSizeLimit = -1;        // bytes; SIGXFSZ ignored so that writes fail with EFBIG
    bool ownGroup = false;          // a process group of its own, signalled whole as a terminal does
    bool unprivileged = false;      // root: as the user nobody (65534), without supplementary groups
};

// The exit status a child reports when it could not drop its capabilities.
constexpr int kCannotDropCapabilities = 125;
// The user a test run as root becomes with `unprivileged`.
constexpr unsigned kNobody = 65534;

class ToolProcess {
public:
    explicit ToolProcess(const ToolLaunch &launch);
    ~ToolProcess();
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // Reads standard error (and output) until it holds `needle` or the tool ends; true when found.
    bool waitFor(const std::string &needle, int timeoutMs = 60000);
    // To the tool, or to its whole group (the tool and its workers) with ownGroup.
    void sendSignal(int number);
    // Reads the rest and waits for the end: the exit status, or 128 + a signal that ended it.
    int finish();
    const std::string &text() const { return text_; }

private:
    bool readSome(int timeoutMs);
    pid_t pid_ = -1;
    int fd_ = -1;
    bool group_ = false;
    std::string text_;
};

// Runs the tool to its end: its exit status, with what it printed in *text when given.
int runTool(const ToolLaunch &launch, std::string *text = nullptr);

}  // namespace vek::test

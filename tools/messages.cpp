/*
 * Turns library statuses and errno values into the one-line texts printed on standard error.
 * readFailure and writeFailure only build a text, from one table with a column for each direction.
 * fail and the usageError functions print and return an exit status, so callers can return their
 * result directly.
 */
#include "tools/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// Every status the library returns, as the cause of a failed read and of a failed write. "%s"
// stands for the format's name.
struct StatusText {
    int status;
    const char *reading;
    const char *writing;
};
// Searched from the top, first match wins. The direction can change the meaning: IMAGE_ERR_READ is
// "file is truncated" for a read and "read failed" for a write.
constexpr StatusText kStatusTexts[] = {
    {IMAGE_ERR_WRITE, "read failed", "write failed"},
    // The tool opened the file itself first (and said why when it could not).
    {IMAGE_ERR_CANNOT_OPEN, "not a readable %s file", "cannot create file"},
    {IMAGE_ERR_NO_FRAME, "the movie has no such frame", "the movie has no such frame"},
    {IMAGE_ERR_NO_MEMORY, "not enough memory for the picture", "not enough memory for the picture"},
    {IMAGE_ERR_BAD_FORMAT, "not a readable %s file", "cannot write %s files"},
    {IMAGE_ERR_READ, "file is truncated", "read failed"},
    {IMAGE_ERR_BAD_ARG, "a kind of %s file the reader does not take", "colour mode not supported by %s"},
    {IMAGE_ERR_CAPTURE, "the screen capture gave no picture", "the screen capture gave no picture"},
    {IMAGE_ERR_ABORTED, "stopped", "stopped"},
    {IMAGE_ERR_BAD_SCREEN, "no such screen", "no such screen"},
    {IMAGE_ERR_CORRUPT, "corrupt or truncated image data", "the picture's data contradict themselves"},
    {IMAGE_ERROR, "damaged, or a kind of %s file the reader does not take", "write failed"},
    {ROWFILE_CANNOT_OPEN, "not a readable %s file", "cannot create file"},
    {ROWFILE_SHORT_HEADER, "file is shorter than its header", "file is shorter than its header"},
    {ROWFILE_WRONG_FORMAT, "not a readable %s file", "no row writer for %s files"},
    {ROWFILE_END, "the file ends before its last row", "more rows than the picture holds"},
    {ROWFILE_UNSUPPORTED, "unsupported kind of %s file", "unsupported kind of %s file"},
};

std::string withFormat(const char *text, int type) {
    // The text is split at the mark instead of passed to printf. Only the first mark is replaced,
    // and a text without one is returned unchanged.
    const char *mark = std::strstr(text, "%s");
    if (!mark) return text;
    return std::string(text, mark) + formatName(type) + (mark + 2);
}

std::string failure(int status, int type, bool writing) {
    // A status with no row still gives a usable line, such as "read failed (the library answered
    // 77)".
    for (const auto &t : kStatusTexts)
        if (t.status == status) return withFormat(writing ? t.writing : t.reading, type);
    return std::string(writing ? "write" : "read") + " failed (the library answered " + std::to_string(status) + ")";
}

}  // namespace

std::string shownInput(const std::string &path) { return path == "-" ? "standard input" : path; }
std::string shownOutput(const std::string &path) { return path == "-" ? "standard output" : path; }

int fail(const std::string &name, const std::string &text) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
    return kExitFailed;
}

int usageError(const std::string &text) {
    std::fprintf(stderr, "vekimage: %s\n", text.c_str());
    return kExitUsage;
}

int usageError(const std::string &name, const std::string &text) {
    // The status fail returns is dropped: the printed line is the same, but the exit status is
    // that of a bad command line.
    fail(name, text);
    return kExitUsage;
}

std::string readFailure(int status, int type) {
    // The type is judged before the status, so for an unknown or write-only type any status gives
    // the same text.
    if (type < 0) return "unknown file type";
    if (!isReadable(type)) return formatName(type) + " files are written only";
    return failure(status, type, false);
}

std::string writeFailure(int status, int type, int osError) {
    std::string text = failure(status, type, true);
    // Reasons a write fails that only the system knows; other errno values left behind by the
    // library's own calls say nothing about the failure.
    for (int reason : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES, EPERM})
        if (osError == reason) return text + ": " + osReason(osError);
    return text;
}

// The string copies the text at once, as a later strerror call may overwrite its buffer.
std::string osReason(int error) { return std::strerror(error); }

}  // namespace vektool

#include "tools/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// Where the tool says more than the library's own sentence (vekImage_statusText): the format's
// name, and what a status means when reading rather than writing. "%s" stands for the format's
// name; a null text takes the library's.
struct StatusText {
    int status;
    const char *reading;
    const char *writing;
};
constexpr StatusText kStatusTexts[] = {
    {IMAGE_ERR_WRITE, "read failed", nullptr},
    // The tool opened the file itself first (and said why when it could not).
    {IMAGE_ERR_CANNOT_OPEN, "not a readable %s file", "cannot create file"},
    {IMAGE_ERR_BAD_FORMAT, "not a readable %s file", "cannot write %s files"},
    {IMAGE_ERR_READ, nullptr, "read failed"},
    {IMAGE_ERR_BAD_ARG, "a kind of %s file the reader does not take", "colour mode not supported by %s"},
    {IMAGE_ERR_CORRUPT, nullptr, "the picture's data contradict themselves"},
    {IMAGE_ERROR, "damaged, or a kind of %s file the reader does not take", "write failed"},
    {ROWFILE_CANNOT_OPEN, "not a readable %s file", "cannot create file"},
    {ROWFILE_WRONG_FORMAT, "not a readable %s file", "no row writer for %s files"},
    {ROWFILE_END, nullptr, "more rows than the picture holds"},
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
    for (const auto &t : kStatusTexts)
        if (const char *text = writing ? t.writing : t.reading; t.status == status && text) return withFormat(text, type);
    return vekImage_statusText(status);
}

bool verboseNotes = false;

}  // namespace

void setVerbose(bool verbose) { verboseNotes = verbose; }

void note(const std::string &name, const std::string &text) {
    if (verboseNotes) std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
}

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

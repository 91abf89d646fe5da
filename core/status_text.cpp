// Statuses in words: one sentence for each value the library returns, for callers that report a
// failure to a person.
#include <cstdio>

#include "core/status_text.h"
#include "vekimage/model.h"

namespace vek {
namespace {

struct StatusSentence {
    int status;
    const char *text;
};

constexpr StatusSentence kSentences[] = {
    {0, "success"},
    {IMAGE_ERR_WRITE, "write failed"},
    {IMAGE_ERR_CANNOT_OPEN, "cannot open file"},
    {IMAGE_ERR_NO_FRAME, "the movie has no such frame"},
    {IMAGE_ERR_NO_MEMORY, "not enough memory for the picture"},
    {IMAGE_ERR_BAD_FORMAT, "unsupported file type, or not a file of that type"},
    {IMAGE_ERR_READ, "file is truncated"},
    {IMAGE_ERR_BAD_ARG, "an argument is out of range (type, colour mode, format, index or size)"},
    {IMAGE_ERR_CAPTURE, "the screen capture gave no picture"},
    {IMAGE_ERR_ABORTED, "stopped"},
    {IMAGE_ERR_BAD_SCREEN, "no such screen"},
    {IMAGE_ERR_CORRUPT, "corrupt or truncated image data"},
    {IMAGE_ERROR, "failed: damaged data, a failed write or an error of a coding library"},
    {ROWFILE_CANNOT_OPEN, "cannot open file"},
    {ROWFILE_SHORT_HEADER, "file is shorter than its header"},
    {ROWFILE_WRONG_FORMAT, "not a file of that type"},
    {ROWFILE_END, "the file ends before its last row"},
    {ROWFILE_UNSUPPORTED, "unsupported kind of file"},
};

}  // namespace

const char *statusText(int status) {
    for (const auto &s : kSentences)
        if (s.status == status) return s.text;
    // Other positive values are a stop function's own answer, handed back unchanged.
    if (status > 0) return "stopped";
    thread_local char unknown[40];
    std::snprintf(unknown, sizeof unknown, "unknown status %d", status);
    return unknown;
}

}  // namespace vek

extern "C" VEK_EXPORT const char *vekImage_statusText(int status) { return vek::statusText(status); }

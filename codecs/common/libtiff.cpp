/*
 * Routes libtiff's errors and warnings into a per-file message object and limits how much memory
 * the library may take. libtiffOptions ties both to an options object, through which onMessage
 * receives the LibtiffMessages pointer as its user data. That object must therefore outlive every
 * TIFF opened with the options.
 */
#include "codecs/common/libtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/host.h"

namespace vek::codec {
namespace {

void print(const char *text) {
    try {
        host().messages->messagePrint(text);
    } catch (...) {
        // Called from libtiff's C code: nothing may escape.
    }
}

int onMessage(TIFF *, void *messages, const char *, const char *format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    static_cast<LibtiffMessages *>(messages)->add(text);
    return 1;  // handled: libtiff's process-wide handlers are not called
}

}  // namespace

void LibtiffMessages::add(const char *text) {
    // Noted before the display limit is applied, so an early end of data is recorded even when its
    // message is the 33rd or later.
    if (std::strncmp(text, "Premature EOF", 13) == 0) dataEnded_ = true;
    if (++count_ <= kShown) print(text);
}

void LibtiffMessages::finish() {
    if (count_ > kShown) {
        char text[96];
        std::snprintf(text, sizeof text, "%d further libtiff messages not shown", count_ - kShown);
        print(text);
    }
    count_ = 0;
    dataEnded_ = false;
}

uint64_t libtiffMemoryFor(uint64_t bytes) {
    // The byte count is capped at 2^40 before multiplying, so the product stays within 2^52 and
    // cannot overflow. 10000 bytes give about 41 million, which is raised to 64 MiB; 1 MiB gives 4
    // GiB, subject to the host's limit below.
    const uint64_t byData = std::max<uint64_t>(uint64_t(64) << 20, std::min<uint64_t>(bytes, uint64_t(1) << 40) * 4096);
    return std::min<uint64_t>({byData, uint64_t(host().memory->largestBlock()), uint64_t(PTRDIFF_MAX)});
}

TIFFOpenOptions *libtiffOptions(LibtiffMessages *messages, uint64_t memory) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, onMessage, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onMessage, messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<uint64_t>(memory, uint64_t(PTRDIFF_MAX))));
    return options;
}

}  // namespace vek::codec

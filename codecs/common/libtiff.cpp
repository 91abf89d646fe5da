/*
 * Lets libtiff work on a block of memory instead of a file, and gathers what it complains about.
 * The client callbacks all receive the same MemoryTiff as their handle and share its position and
 * size; writes grow its block through reserveMemoryTiff. Messages arrive through the open options,
 * are shown up to a limit and counted beyond it, and finish() reports the rest.
 */
#include "codecs/common/libtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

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

MemoryTiff &memoryOf(thandle_t handle) { return *static_cast<MemoryTiff *>(handle); }

tmsize_t readMemory(thandle_t handle, void *buffer, tmsize_t n) {
    MemoryTiff &m = memoryOf(handle);
    // A seek may leave the position past the end, where the subtraction below would wrap. Near the
    // end the read is short: size 100, position 90 and n = 20 give 10 bytes.
    if (n <= 0 || m.position >= m.size) return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), m.size - m.position);
    std::memcpy(buffer, m.bytes() + m.position, size_t(k));
    m.position += k;
    return tmsize_t(k);
}

tmsize_t writeMemory(thandle_t handle, void *buffer, tmsize_t n) {
    MemoryTiff &m = memoryOf(handle);
    if (!m.writable || n < 0) return 0;
    const uint64_t end = m.position + uint64_t(n);
    if (end < m.position || !reserveMemoryTiff(m, end)) {
        m.failed = true;
        return 0;
    }
    // A seek past the end followed by a write leaves a gap; it is zeroed so that no stale heap
    // bytes end up in the output.
    if (m.position > m.size) std::memset(m.block.data() + m.size, 0, size_t(m.position - m.size));
    std::memcpy(m.block.data() + m.position, buffer, size_t(n));
    m.position = end;
    m.size = std::max(m.size, end);
    return n;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    MemoryTiff &m = memoryOf(handle);
    const uint64_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.size : 0;
    // Refuses a sum that would wrap and leaves the position as it was. A position past the end is
    // allowed, since only a write extends the size.
    if (offset > std::numeric_limits<uint64_t>::max() - base) return toff_t(-1);
    m.position = base + offset;
    return m.position;
}

toff_t sizeOfMemory(thandle_t handle) { return memoryOf(handle).size; }
int closeMemory(thandle_t) { return 0; }

int mapMemory(thandle_t handle, void **base, toff_t *size) {
    MemoryTiff &m = memoryOf(handle);
    // A writable block can move when it grows, so it is never mapped; libtiff then goes through
    // the read and write callbacks.
    if (m.writable) return 0;
    *base = const_cast<unsigned char *>(m.bytes());
    *size = m.size;
    return 1;
}
void unmapMemory(thandle_t, void *, toff_t) {}

}  // namespace

bool reserveMemoryTiff(MemoryTiff &m, uint64_t needed) {
    if (needed <= m.block.size()) return true;
    const uint64_t doubled = 2 * uint64_t(m.block.size());
    const uint64_t want = std::max(needed, doubled);
    if (want > uint64_t(PTRDIFF_MAX)) return false;
    Scratch bigger = Scratch::tagged(m.growTag, size_t(want));
    if (!bigger) return false;
    if (m.size) std::memcpy(bigger.data(), m.block.data(), size_t(m.size));
    // The old block goes only once the copy is complete, so a failed growth loses nothing.
    // Pointers taken into it before are stale from here on.
    m.block = std::move(bigger);
    return true;
}

TIFF *openMemoryTiff(const char *name, const char *mode, MemoryTiff &memory, TIFFOpenOptions *options) {
    return TIFFClientOpenExt(name, mode, &memory, readMemory, writeMemory, seekMemory, closeMemory, sizeOfMemory,
                             mapMemory, unmapMemory, options);
}

void LibtiffMessages::add(const char *text) {
    // Checked before the kept branch, so the flag is set on this object even when the text itself
    // goes to the kept messages.
    if (std::strncmp(text, "Premature EOF", 13) == 0) dataEnded_ = true;
    if (kept_) {
        if (kept_->count < kShown) std::snprintf(kept_->texts[kept_->count], KeptMessages::kLength, "%s", text);
        ++kept_->count;
        return;
    }
    if (++count_ <= kShown) print(text);
}

void LibtiffMessages::takeKept(const KeptMessages &kept) {
    const int shown = std::min(kept.count, kShown);
    for (int i = 0; i < shown; ++i) add(kept.texts[i]);
    // Adds those that came without a kept text: of 40 messages 32 pass through add() and 8 are
    // counted here, so finish() can still tell of them.
    count_ += kept.count - shown;
}

void LibtiffMessages::finish() {
    if (kept_) return;  // the handle's owner passes them on
    if (count_ > kShown) {
        char text[96];
        std::snprintf(text, sizeof text, "%d further libtiff messages not shown", count_ - kShown);
        print(text);
    }
    count_ = 0;
    dataEnded_ = false;
}

uint64_t libtiffMemoryFor(uint64_t bytes) {
    // Capping the bytes at 2^40 keeps the product at 2^52, clear of overflow. A stream of 1000
    // bytes gets the 64 MiB floor; 1 MiB allows 4 GiB, before the host's limit is applied.
    const uint64_t byData = std::max<uint64_t>(uint64_t(64) << 20, std::min<uint64_t>(bytes, uint64_t(1) << 40) * 4096);
    return std::min<uint64_t>({byData, uint64_t(host().memory->largestBlock()), uint64_t(PTRDIFF_MAX)});
}

TIFFOpenOptions *libtiffOptions(LibtiffMessages *messages, uint64_t memory) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    // The handlers get this pointer with each message, so the messages object must outlive the
    // handle opened with these options.
    TIFFOpenOptionsSetErrorHandlerExtR(options, onMessage, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onMessage, messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<uint64_t>(memory, uint64_t(PTRDIFF_MAX))));
    return options;
}

}  // namespace vek::codec

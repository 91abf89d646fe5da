// The GIF variant of LZW and the module-level state of one GIF read or write.
//
// Codes are packed least significant bit first into data sub-blocks of up to 255 bytes; the
// encoder always fills 254 bytes before it starts the next sub-block. The coder is templated on
// its pixel source and byte sink (encoder) or byte source and pixel sink (decoder) so that the
// per-pixel calls inline; the callback form in gif.h wraps these for other callers.
//
// Not reentrant: one read or write at a time uses `state`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "vekimage/types.h"

namespace vek::gif {

inline constexpr int kHashSlots = 5003;  // a prime a little above 4096 keeps the probe chains short
inline constexpr int kMaxCodes = 4096;   // codes are at most 12 bits wide
inline constexpr int kMaxCodeWidth = 12;
inline constexpr int kBlockBytes = 254;

// Statuses of the coder besides 0 and the callbacks' own answers.
inline constexpr int kSourceEmpty = -1;
inline constexpr int kNoTable = -2;
inline constexpr int kBadCodeSize = -3;

struct HashSlot {
    uint32_t prefix;
    uint32_t code;   // 0: empty (real codes start at the clear code + 2)
    uint16_t pixel;  // up to 9 bits with the largest code size
};

struct DecoderTable {
    uint16_t prefix[kMaxCodes];
    uint16_t suffix[kMaxCodes];
    uint16_t stack[kMaxCodes + 1];  // one string collected backwards; no string is longer than the table
};

// Everything one GIF read or write keeps between its callbacks. Reset at the start of every
// coding so that nothing carries over from an earlier call.
struct CoderState {
    // Code widths and table bounds.
    int minCodeSize = 0;
    int codeWidth = 0;
    int clearCode = 0;
    int endCode = 0;
    int freeCode = 0;
    int limit = 0;  // 2^codeWidth

    // Encoder: string table and output bytes waiting for their sub-block.
    HashSlot *slots = nullptr;
    uint8_t block[kBlockBytes] = {};
    int blockBytes = 0;
    uint32_t bitBuffer = 0;
    int bitCount = 0;

    // Decoder: string table and the bits taken from the sub-blocks.
    DecoderTable *table = nullptr;
    uint32_t inBits = 0;
    int inBitCount = 0;
    int blockLeft = 0;   // data bytes left in the current sub-block
    int dataEnd = 0;     // nonzero once the data has ended: the status that ending means

    // The image being read or written, for the pixel sources and sinks.
    std::FILE *file = nullptr;
    const uint8_t *source = nullptr;  // map image or row-planar RGB image being written
    uint8_t *const *rows = nullptr;   // pack-byte rows being written
    uint8_t *map = nullptr;           // map image being read
    uint8_t **packedRows = nullptr;   // pack-byte rows being read
    uint8_t *rowBuffer = nullptr;
    uint8_t *packBuffer = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t row = 0;     // rows started (writing) or finished (reading)
    int32_t column = 0;  // position inside the current row
    uint64_t pixel = 0;  // pixels stored so far (reading)
    uint64_t pixelCount = 0;
    int stop = 0;
    int stopAnswer = 0;
};

extern CoderState state;

// Clears the state at the start and at the end of a read or write.
inline void resetState() { state = CoderState{}; }

namespace detail {

inline void resetCodes(int minCodeSize) {
    state.minCodeSize = minCodeSize;
    state.clearCode = 1 << minCodeSize;
    state.endCode = state.clearCode + 1;
    state.codeWidth = minCodeSize + 1;
    state.freeCode = state.clearCode + 2;
    state.limit = 1 << state.codeWidth;
}

template <class Sink>
int flushBlock(Sink &sink) {
    int n = state.blockBytes;
    state.blockBytes = 0;
    if (int e = sink(n)) return e;
    for (int i = 0; i < n; ++i)
        if (int e = sink(state.block[i])) return e;
    return 0;
}

template <class Sink>
[[gnu::always_inline]] inline int putCode(int code, Sink &sink) {
    state.bitBuffer |= uint32_t(code) << state.bitCount;
    state.bitCount += state.codeWidth;
    while (state.bitCount >= 8) {
        state.block[state.blockBytes++] = uint8_t(state.bitBuffer);
        state.bitBuffer >>= 8;
        state.bitCount -= 8;
        // A full sub-block goes out at once, so no byte of a wide code can be left behind.
        if (state.blockBytes == kBlockBytes)
            if (int e = flushBlock(sink)) return e;
    }
    return 0;
}

// The remaining bits, rounded up to a byte, as the last sub-block; then the terminator.
template <class Sink>
int finishBlocks(Sink &sink) {
    if (state.bitCount > 0) {
        state.block[state.blockBytes++] = uint8_t(state.bitBuffer);
        state.bitBuffer = 0;
        state.bitCount = 0;
        if (state.blockBytes == kBlockBytes)
            if (int e = flushBlock(sink)) return e;
    }
    if (state.blockBytes > 0)
        if (int e = flushBlock(sink)) return e;
    return sink(0);
}

inline void resetEncoderTable() {
    resetCodes(state.minCodeSize);
    std::memset(state.slots, 0, sizeof(HashSlot) * kHashSlots);
}

// Reads one data byte from the sub-blocks; negative once the data has ended (state.dataEnd
// then says why: the file ended, or the block terminator came before the end code).
template <class Source>
[[gnu::always_inline]] inline int nextDataByte(Source &source) {
    if (state.blockLeft == 0) {
        if (state.dataEnd) return -1;
        int length = source();
        if (length <= 0) {
            state.dataEnd = length < 0 ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
            return -1;
        }
        state.blockLeft = length;
    }
    int b = source();
    if (b < 0) {
        state.blockLeft = 0;
        state.dataEnd = IMAGE_ERR_READ;
        return -1;
    }
    --state.blockLeft;
    return b;
}

// The next code, or -1 when no bit of it is left. A code cut short by the end of the data is
// completed with 0 bits: some writers give the end code one bit fewer than the table calls for.
template <class Source>
[[gnu::always_inline]] inline int nextCode(Source &source) {
    while (state.inBitCount < state.codeWidth) {
        int b = nextDataByte(source);
        if (b < 0) {
            if (state.inBitCount == 0) return -1;
            state.inBitCount = state.codeWidth;
            break;
        }
        state.inBits |= uint32_t(b) << state.inBitCount;
        state.inBitCount += 8;
    }
    int code = int(state.inBits & ((1u << state.codeWidth) - 1));
    state.inBits >>= state.codeWidth;
    state.inBitCount -= state.codeWidth;
    return code;
}

}  // namespace detail

// Encodes pixels from source() (next index, or negative at the end) into bytes for sink(byte)
// (nonzero on a write failure): the code size byte, the data sub-blocks and the terminator.
// Returns 0, kSourceEmpty when the source ends before the first pixel (the stream is still
// complete), kNoTable, kBadCodeSize (code size outside 1..9; 1 is coded as 2), or the sink's
// first nonzero answer. Pixels are masked to the code size so that a stray index can never
// corrupt the neighbouring codes.
template <class Source, class Sink>
int encode(int minCodeSize, Source &&source, Sink &&sink) {
    if (minCodeSize == 1) minCodeSize = 2;
    if (minCodeSize < 2 || minCodeSize > 9) return kBadCodeSize;
    std::unique_ptr<HashSlot[]> slots(new (std::nothrow) HashSlot[kHashSlots]);
    if (!slots) return kNoTable;
    struct Release {
        ~Release() { state.slots = nullptr; }
    } release;
    state.slots = slots.get();
    state.minCodeSize = minCodeSize;
    state.blockBytes = 0;
    state.bitBuffer = 0;
    state.bitCount = 0;

    if (int e = sink(minCodeSize)) return e;
    detail::resetEncoderTable();
    if (int e = detail::putCode(state.clearCode, sink)) return e;

    const int mask = state.clearCode - 1;
    int status = 0;
    int prefix = source();
    if (prefix < 0) {
        status = kSourceEmpty;
    } else {
        prefix &= mask;
        HashSlot *table = state.slots;
        for (int p; (p = source()) >= 0;) {
            p &= mask;
            uint32_t h = ((uint32_t(p) << 5) ^ uint32_t(prefix)) % kHashSlots;
            uint32_t step = 1;
            int probes = 0;
            bool found = false;
            while (table[h].code != 0) {
                if (table[h].prefix == uint32_t(prefix) && table[h].pixel == p) {
                    found = true;
                    break;
                }
                // Steps 1, 3, 5, ... reach the same slots as adding squares; kept below the table
                // size so the index never leaves it. Such steps cover only half the slots, so
                // after a full cycle the search goes on slot by slot and always ends, as the
                // table never holds more than 4096 strings.
                h += step;
                if (h >= kHashSlots) h -= kHashSlots;
                if (++probes < kHashSlots) {
                    step += 2;
                    if (step >= kHashSlots) step -= kHashSlots;
                } else {
                    step = 1;
                }
            }
            if (found) {
                prefix = int(table[h].code);
                continue;
            }
            if (int e = detail::putCode(prefix, sink)) return e;
            int code = state.freeCode;
            if (code < kMaxCodes) {
                table[h] = HashSlot{uint32_t(prefix), uint32_t(code), uint16_t(p)};
                ++state.freeCode;
            }
            if (code == state.limit) {
                if (state.codeWidth < kMaxCodeWidth) {
                    ++state.codeWidth;
                    state.limit <<= 1;
                } else {
                    if (int e = detail::putCode(state.clearCode, sink)) return e;
                    detail::resetEncoderTable();
                }
            }
            prefix = p;
        }
        if (int e = detail::putCode(prefix, sink)) return e;
        // The decoder adds a string for this last code too; when that fills the current width
        // it reads the end code one bit wider, so it is written that wide.
        if (state.freeCode == state.limit && state.codeWidth < kMaxCodeWidth) ++state.codeWidth;
    }
    if (int e = detail::putCode(state.endCode, sink)) return e;
    if (int e = detail::finishBlocks(sink)) return e;
    return status;
}

// Decodes bytes from source() (next byte, negative at the end of the file) starting at the code
// size byte, handing each pixel to sink(pixel) (nonzero to stop). Returns 0 at the end code,
// kNoTable, kBadCodeSize (code size outside 2..9), the sink's first nonzero answer,
// IMAGE_ERR_CORRUPT for a code that names no string yet (above the next free code, or a clear or
// table code right after a clear) and for data that ends without an end code, and
// IMAGE_ERR_READ when the file ends inside the data. A stream that does not begin with a clear
// code is read as if it did.
template <class Source, class Sink>
int decode(Source &&source, Sink &&sink) {
    std::unique_ptr<DecoderTable> owned(new (std::nothrow) DecoderTable);
    if (!owned) return kNoTable;
    struct Release {
        ~Release() { state.table = nullptr; }
    } release;
    DecoderTable &t = *owned;
    state.table = owned.get();
    state.inBits = 0;
    state.inBitCount = 0;
    state.blockLeft = 0;
    state.dataEnd = 0;

    int minCodeSize = source();
    if (minCodeSize < 0) return IMAGE_ERR_READ;
    if (minCodeSize < 2 || minCodeSize > 9) return kBadCodeSize;
    detail::resetCodes(minCodeSize);
    const int clear = state.clearCode;
    const int end = state.endCode;

    bool atStart = true;
    bool afterClear = true;
    int previous = 0;
    int first = 0;  // first pixel of the previous string
    for (;;) {
        int code = detail::nextCode(source);
        if (code < 0) return state.dataEnd ? state.dataEnd : IMAGE_ERR_READ;
        if (afterClear) {
            if (code == clear && atStart) {
                atStart = false;
                continue;
            }
            atStart = false;
            // An end code here ends a stream without pixels (a write stopped before its first row).
            if (code == end) return 0;
            // Right after a clear the table holds only the single pixels.
            if (code >= clear) return IMAGE_ERR_CORRUPT;
            if (int e = sink(code)) return e;
            previous = first = code;
            afterClear = false;
            continue;
        }
        if (code == clear) {
            detail::resetCodes(minCodeSize);
            afterClear = true;
            continue;
        }
        if (code == end) return 0;
        int free = state.freeCode;
        if (code > free) return IMAGE_ERR_CORRUPT;
        int sp = 0;
        int walk = code;
        if (code == free) {
            // The string being defined by this very code: the previous one and its own first pixel.
            t.stack[sp++] = uint16_t(first);
            walk = previous;
        }
        while (walk >= clear) {
            t.stack[sp++] = t.suffix[walk];
            walk = t.prefix[walk];
        }
        t.stack[sp++] = uint16_t(walk);
        first = walk;
        while (sp > 0)
            if (int e = sink(int(t.stack[--sp]))) return e;
        if (free < kMaxCodes) {
            t.prefix[free] = uint16_t(previous);
            t.suffix[free] = uint16_t(first);
            state.freeCode = ++free;
            if (free == state.limit && state.codeWidth < kMaxCodeWidth) {
                ++state.codeWidth;
                state.limit <<= 1;
            }
        }
        previous = code;
    }
}

}  // namespace vek::gif

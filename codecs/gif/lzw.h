// The GIF variant of LZW, as coder objects owned by whoever codes an image.
//
// Codes are packed least significant bit first into data sub-blocks of up to 255 bytes; the
// encoder always fills 254 bytes before it starts the next sub-block. The coders are templated on
// their pixel source and byte sink (encoder) or byte source and pixel sink (decoder) so that the
// per-pixel calls inline; the callback form in gif.h wraps these for other callers. The string
// tables come from the host's tagged allocator for the length of one coding.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory.h"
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

// Code widths and table bounds of one coding.
struct CodeSpace {
    int minCodeSize = 0;
    int codeWidth = 0;
    int clearCode = 0;
    int endCode = 0;
    int freeCode = 0;
    int limit = 0;  // 2^codeWidth

    void reset(int size) {
        minCodeSize = size;
        clearCode = 1 << size;
        endCode = clearCode + 1;
        codeWidth = size + 1;
        freeCode = clearCode + 2;
        limit = 1 << codeWidth;
    }
};

class LzwEncoder {
public:
    // Encodes pixels from source() (next index, or negative at the end) into bytes for sink(byte)
    // (nonzero on a write failure): the code size byte, the data sub-blocks and the terminator.
    // Returns 0, kSourceEmpty when the source ends before the first pixel (the stream is still
    // complete), kNoTable, kBadCodeSize (code size outside 1..9; 1 is coded as 2), or the sink's
    // first nonzero answer. Pixels are masked to the code size so that a stray index can never
    // corrupt the neighbouring codes.
    template <class Source, class Sink>
    int encode(int minCodeSize, Source &&source, Sink &&sink);

private:
    struct Slot {
        uint32_t prefix;
        uint32_t code;   // 0: empty (real codes start at the clear code + 2)
        uint16_t pixel;  // up to 9 bits with the largest code size
    };

    template <class Sink>
    int flushBlock(Sink &sink) {
        const int n = blockBytes_;
        blockBytes_ = 0;
        if (int e = sink(n)) return e;
        for (int i = 0; i < n; ++i)
            if (int e = sink(block_[i])) return e;
        return 0;
    }

    template <class Sink>
    [[gnu::always_inline]] int putCode(int code, Sink &sink) {
        bitBuffer_ |= uint32_t(code) << bitCount_;
        bitCount_ += codes_.codeWidth;
        while (bitCount_ >= 8) {
            block_[blockBytes_++] = uint8_t(bitBuffer_);
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
            // A full sub-block goes out at once, so no byte of a wide code can be left behind.
            if (blockBytes_ == kBlockBytes)
                if (int e = flushBlock(sink)) return e;
        }
        return 0;
    }

    // The remaining bits, rounded up to a byte, as the last sub-block; then the terminator.
    template <class Sink>
    int finishBlocks(Sink &sink) {
        if (bitCount_ > 0) {
            block_[blockBytes_++] = uint8_t(bitBuffer_);
            bitBuffer_ = 0;
            bitCount_ = 0;
            if (blockBytes_ == kBlockBytes)
                if (int e = flushBlock(sink)) return e;
        }
        if (blockBytes_ > 0)
            if (int e = flushBlock(sink)) return e;
        return sink(0);
    }

    void resetTable(Slot *slots) {
        codes_.reset(codes_.minCodeSize);
        std::memset(static_cast<void *>(slots), 0, sizeof(Slot) * kHashSlots);
    }

    CodeSpace codes_;
    uint8_t block_[kBlockBytes] = {};
    int blockBytes_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

class LzwDecoder {
public:
    // Decodes bytes from source() (next byte, negative at the end of the file) starting at the
    // code size byte, handing each pixel to sink(pixel) (nonzero to stop). Returns 0 at the end
    // code, kNoTable, kBadCodeSize (code size outside 2..9), the sink's first nonzero answer,
    // IMAGE_ERR_CORRUPT for a code that names no string yet (above the next free code, or a clear
    // or table code right after a clear) and for data that ends without an end code, and
    // IMAGE_ERR_READ when the file ends inside the data. A stream that does not begin with a clear
    // code is read as if it did.
    template <class Source, class Sink>
    int decode(Source &&source, Sink &&sink);

private:
    struct Table {
        uint16_t prefix[kMaxCodes];
        uint16_t suffix[kMaxCodes];
        uint16_t stack[kMaxCodes + 1];  // one string collected backwards; none is longer than the table
    };

    // One data byte from the sub-blocks; negative once the data has ended (dataEnd_ then says why:
    // the file ended, or the block terminator came before the end code).
    template <class Source>
    [[gnu::always_inline]] int nextDataByte(Source &source) {
        if (blockLeft_ == 0) {
            if (dataEnd_) return -1;
            const int length = source();
            if (length <= 0) {
                dataEnd_ = length < 0 ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
                return -1;
            }
            blockLeft_ = length;
        }
        const int b = source();
        if (b < 0) {
            blockLeft_ = 0;
            dataEnd_ = IMAGE_ERR_READ;
            return -1;
        }
        --blockLeft_;
        return b;
    }

    // The next code, or -1 when no bit of it is left. A code cut short by the end of the data is
    // completed with 0 bits: some writers give the end code one bit fewer than the table calls for.
    template <class Source>
    [[gnu::always_inline]] int nextCode(Source &source) {
        while (inBitCount_ < codes_.codeWidth) {
            const int b = nextDataByte(source);
            if (b < 0) {
                if (inBitCount_ == 0) return -1;
                inBitCount_ = codes_.codeWidth;
                break;
            }
            inBits_ |= uint32_t(b) << inBitCount_;
            inBitCount_ += 8;
        }
        const int code = int(inBits_ & ((1u << codes_.codeWidth) - 1));
        inBits_ >>= codes_.codeWidth;
        inBitCount_ -= codes_.codeWidth;
        return code;
    }

    CodeSpace codes_;
    uint32_t inBits_ = 0;
    int inBitCount_ = 0;
    int blockLeft_ = 0;  // data bytes left in the current sub-block
    int dataEnd_ = 0;    // nonzero once the data has ended: the status that ending means
};

template <class Source, class Sink>
int LzwEncoder::encode(int minCodeSize, Source &&source, Sink &&sink) {
    if (minCodeSize == 1) minCodeSize = 2;
    if (minCodeSize < 2 || minCodeSize > 9) return kBadCodeSize;
    Scratch table = Scratch::tagged(tag("GIFh"), sizeof(Slot) * kHashSlots);
    if (!table) return kNoTable;
    Slot *slots = table.as<Slot>();
    codes_.minCodeSize = minCodeSize;
    blockBytes_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;

    if (int e = sink(minCodeSize)) return e;
    resetTable(slots);
    if (int e = putCode(codes_.clearCode, sink)) return e;

    const int mask = codes_.clearCode - 1;
    int status = 0;
    int prefix = source();
    if (prefix < 0) {
        status = kSourceEmpty;
    } else {
        prefix &= mask;
        for (int p; (p = source()) >= 0;) {
            p &= mask;
            uint32_t h = ((uint32_t(p) << 5) ^ uint32_t(prefix)) % kHashSlots;
            uint32_t step = 1;
            int probes = 0;
            bool found = false;
            while (slots[h].code != 0) {
                if (slots[h].prefix == uint32_t(prefix) && slots[h].pixel == p) {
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
                prefix = int(slots[h].code);
                continue;
            }
            if (int e = putCode(prefix, sink)) return e;
            const int code = codes_.freeCode;
            if (code < kMaxCodes) {
                slots[h] = Slot{uint32_t(prefix), uint32_t(code), uint16_t(p)};
                ++codes_.freeCode;
            }
            if (code == codes_.limit) {
                if (codes_.codeWidth < kMaxCodeWidth) {
                    ++codes_.codeWidth;
                    codes_.limit <<= 1;
                } else {
                    if (int e = putCode(codes_.clearCode, sink)) return e;
                    resetTable(slots);
                }
            }
            prefix = p;
        }
        if (int e = putCode(prefix, sink)) return e;
        // The decoder adds a string for this last code too; when that fills the current width
        // it reads the end code one bit wider, so it is written that wide.
        if (codes_.freeCode == codes_.limit && codes_.codeWidth < kMaxCodeWidth) ++codes_.codeWidth;
    }
    if (int e = putCode(codes_.endCode, sink)) return e;
    if (int e = finishBlocks(sink)) return e;
    return status;
}

template <class Source, class Sink>
int LzwDecoder::decode(Source &&source, Sink &&sink) {
    Scratch owned = Scratch::tagged(tag("GIFt"), sizeof(Table));
    if (!owned) return kNoTable;
    Table &t = *owned.as<Table>();
    inBits_ = 0;
    inBitCount_ = 0;
    blockLeft_ = 0;
    dataEnd_ = 0;

    const int minCodeSize = source();
    if (minCodeSize < 0) return IMAGE_ERR_READ;
    if (minCodeSize < 2 || minCodeSize > 9) return kBadCodeSize;
    codes_.reset(minCodeSize);
    const int clear = codes_.clearCode;
    const int end = codes_.endCode;

    bool atStart = true;
    bool afterClear = true;
    int previous = 0;
    int first = 0;  // first pixel of the previous string
    for (;;) {
        const int code = nextCode(source);
        if (code < 0) return dataEnd_ ? dataEnd_ : IMAGE_ERR_READ;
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
            codes_.reset(minCodeSize);
            afterClear = true;
            continue;
        }
        if (code == end) return 0;
        int free = codes_.freeCode;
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
            codes_.freeCode = ++free;
            if (free == codes_.limit && codes_.codeWidth < kMaxCodeWidth) {
                ++codes_.codeWidth;
                codes_.limit <<= 1;
            }
        }
        previous = code;
    }
}

}  // namespace vek::gif

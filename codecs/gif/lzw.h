// The GIF variant of LZW, as coder objects owned by whoever codes an image.
//
// Codes are packed least significant bit first into data sub-blocks of up to 255 bytes; the
// encoder always fills 254 bytes before it starts the next sub-block. The decoder either hands
// pixels to a sink one by one (walking each string's prefix chain) or, for a picture held in one
// block, copies each string from where the picture already holds it. The coders are templated on
// their pixel source and byte sink (encoder) or byte source and pixel sink (decoder) so that the
// per-pixel calls inline; the callback form in gif.h wraps these for other callers. The string
// tables come from the host's tagged allocator for the length of one coding.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory.h"
#include "vekimage/types.h"

namespace vek::gif {

inline constexpr int kMaxCodes = 4096;   // codes are at most 12 bits wide
inline constexpr int kMaxCodeWidth = 12;
inline constexpr int kBlockBytes = 254;
// The largest minimum code size read (its first codes are already 12 bits wide); written are at
// most 9 (8-bit indices).
inline constexpr int kMaxReadCodeSize = 11;
// Pixels without a bound: a decoding that ends only at its end code or the end of its data.
inline constexpr uint64_t kUnbounded = ~uint64_t(0);

// Statuses of the coder besides 0 and the callbacks' own answers.
inline constexpr int kSourceEmpty = -1;
inline constexpr int kNoTable = -2;
inline constexpr int kBadCodeSize = -3;

// A status of the coder in the documented terms: the table that cannot be had is memory, a code
// size the decoder refuses a corrupt file.
inline constexpr int documentedStatus(int status) {
    return status == kNoTable ? IMAGE_ERR_NO_MEMORY : status == kBadCodeSize ? IMAGE_ERR_CORRUPT : status;
}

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
    // Encodes pixels from source() (the next pixels as a std::span of uint8_t or uint16_t
    // indices, empty at the end) into bytes for sink(bytes, n) (nonzero on a write failure):
    // the code size byte, the data sub-blocks (each with its length byte) and the terminator.
    // Returns 0, kSourceEmpty when the source ends before the first pixel (the stream is still
    // complete), kNoTable, kBadCodeSize (code size outside 1..9; 1 is coded as 2), or the sink's
    // first nonzero answer. Pixels are masked to the code size so that a stray index can never
    // corrupt the neighbouring codes.
    template <class Source, class Sink>
    int encode(int minCodeSize, Source &&source, Sink &&sink);

private:
    // The string table: (prefix code, pixel) to code, open addressing in a power-of-two table at
    // most a quarter full (fewer collisions pay for the table outgrowing the first-level cache).
    // The codes come from the algorithm (the next free code), not from where a string sits, so
    // any exact table gives the same stream. A slot holds key << 12 | code in one
    // word (32 bits while pixels have up to 8 bits, else 64), so one load answers a lookup. No
    // real entry is all ones: its prefix would be its own code.
    static constexpr int kSlotBits = 14;
    static constexpr uint32_t kSlots = 1u << kSlotBits;
    template <class Slot>
    struct Table {
        static constexpr Slot empty = ~Slot(0);
        Slot slot[kSlots];
        void clear() { std::memset(slot, 0xFF, sizeof slot); }
    };
    // The slot of (prefix, pixel): the pixel spread over the slot bits (a multiply that does not
    // wait for the prefix) against the prefix moved to the top bits, so that the lookup waits on
    // one shift and one exclusive or after the previous one. Codes have at most 12 bits, so both
    // parts are below kSlots with no mask.
    static uint32_t spread(uint32_t pixel) { return (pixel * 0x9E3779B1u) >> (32 - kSlotBits); }
    static uint32_t slotOf(uint32_t prefix, uint32_t spreadPixel) { return prefix << (kSlotBits - kMaxCodeWidth) ^ spreadPixel; }

    template <class Slot, int PixelBits, class Source, class Sink>
    int encodeWith(int minCodeSize, Source &source, Sink &sink);

    // Codes found by the lookup loop wait here and go out when the code width is about to change
    // (and at the end), so that the loop itself has no branch on whether a string was found. Each
    // code put here takes a free code, and the width changes when the free codes reach the
    // table's limit, so fewer than kMaxCodes ever wait.
    static constexpr int kPending = kMaxCodes;
    template <class Sink>
    int putCodes(const uint16_t *codes, int n, Sink &sink) {
        for (int i = 0; i < n; ++i)
            if (int e = putCode(codes[i], sink)) return e;
        return 0;
    }

    // Codes are packed into a staging area, four bytes at a time, and go out as sub-blocks of
    // 254 bytes whenever it holds many of them; the sub-blocks are the same whenever they are cut.
    static constexpr size_t kStageBlocks = 16;
    static constexpr size_t kStageFull = kStageBlocks * kBlockBytes;

    template <class Sink>
    [[gnu::always_inline]] int putCode(int code, Sink &sink) {
        bitBuffer_ |= uint64_t(code) << bitCount_;
        bitCount_ += codes_.codeWidth;
        if (bitCount_ >= 32) {
            for (int k = 0; k < 4; ++k) stage_[staged_ + size_t(k)] = uint8_t(bitBuffer_ >> (8 * k));
            staged_ += 4;
            bitBuffer_ >>= 32;
            bitCount_ -= 32;
            if (staged_ >= kStageFull) [[unlikely]]
                return sendBlocks(sink);
        }
        return 0;
    }

    // Every whole sub-block staged, each with its length byte.
    template <class Sink>
    int sendBlocks(Sink &sink) {
        size_t at = 0;
        for (; staged_ - at >= size_t(kBlockBytes); at += kBlockBytes)
            if (int e = sendBlock(stage_ + at, kBlockBytes, sink)) return e;
        std::memmove(stage_, stage_ + at, staged_ - at);
        staged_ -= at;
        return 0;
    }

    template <class Sink>
    int sendBlock(const uint8_t *data, size_t n, Sink &sink) {
        block_[0] = uint8_t(n);
        std::memcpy(block_ + 1, data, n);
        return sink(static_cast<const uint8_t *>(block_), n + 1);
    }

    // The remaining bits, rounded up to a byte, end the last sub-block; then the terminator.
    template <class Sink>
    int finishBlocks(Sink &sink) {
        for (; bitCount_ > 0; bitCount_ -= 8, bitBuffer_ >>= 8) stage_[staged_++] = uint8_t(bitBuffer_);
        bitBuffer_ = 0;
        bitCount_ = 0;
        if (int e = sendBlocks(sink)) return e;
        if (staged_ > 0)
            if (int e = sendBlock(stage_, staged_, sink)) return e;
        staged_ = 0;
        const uint8_t terminator = 0;
        return sink(&terminator, size_t(1));
    }

    CodeSpace codes_;
    uint8_t block_[1 + kBlockBytes] = {};  // the length byte, then the data
    uint8_t stage_[kStageFull + 8] = {};
    size_t staged_ = 0;
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

// Every byte value in order, then room for a 16-byte piece read from the last: the strings of
// single pixels for the decoder that copies strings.
inline constexpr std::array<uint8_t, 256 + 16> kRootPixels = [] {
    std::array<uint8_t, 256 + 16> pixels{};
    for (int k = 0; k < 256; ++k) pixels[size_t(k)] = uint8_t(k);
    return pixels;
}();

// LZW data held whole: the code size byte's value (negative when the file ended before it), the
// bytes of every data sub-block one after the other, and what their end means: IMAGE_ERR_CORRUPT
// when the block terminator came, IMAGE_ERR_READ when the file ended first.
struct WholeData {
    int codeSize = -1;
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    int ended = IMAGE_ERR_READ;
};

class LzwDecoder {
public:
    // Decodes bytes from source() (next byte, negative at the end of the file; a source with a
    // member read(bytes, n), answering how many it read, gets each sub-block that way) starting
    // at the code size byte, handing each pixel to sink(pixel) (nonzero to stop), at most `count`
    // of them. Returns 0 at the end code or once `count` pixels are out (whatever follows them:
    // further codes, no end code, the end of the data), kNoTable, kBadCodeSize (code size outside
    // 2..11), the sink's first nonzero answer, IMAGE_ERR_CORRUPT for a code that names no string
    // yet (above the next free code, or a table code right after a clear) and for data that end
    // without an end code before the last pixel, and IMAGE_ERR_READ when the file ends inside the
    // data before the last pixel. A stream that does not begin with a clear code is read as if it
    // did; clear codes may follow each other anywhere. Pixels are the codes' values (up to 2047
    // for code size 11).
    template <class Source, class Sink>
    int decode(Source &&source, Sink &&sink, uint64_t count = kUnbounded);

    // As decode, but the pixels go straight into `out`, `count` of them in rows of `width`, and
    // rowDone(row) (nonzero to stop) is called as each row is complete. Every string is copied
    // from where the output already holds it, so no prefix chain is walked. A pixel keeps the low
    // 8 bits of its value (as giflib and browsers store code sizes above 8). On success the pixels
    // after the last one decoded are as they were.
    template <class Source, class RowDone>
    int decodeInto(Source &&source, uint8_t *out, uint64_t count, uint32_t width, RowDone &&rowDone);
    // The same from data held whole: no sub-block is read during the decoding.
    template <class RowDone>
    int decodeWhole(const WholeData &data, uint8_t *out, uint64_t count, uint32_t width, RowDone &&rowDone);

private:
    // Strings as prefix chains, for a sink that takes one pixel at a time.
    template <class Sink>
    class ChainOutput;
    // Strings as places in a contiguous output.
    template <class RowDone>
    class CopyOutput;

    template <class Source, class Output>
    int run(Source &source, Output &output);

    // Where the reading of codes stands: the bits not yet used and the current sub-block. A local
    // of the decoding rather than a member, so that the compiler keeps it in registers while the
    // output is written (byte stores may otherwise alias the decoder, whose block buffer the file
    // reads into).
    struct Bits {
        uint64_t bits = 0;
        int count = 0;
        const uint8_t *data = nullptr;  // the current sub-block (or the data held whole)
        size_t length = 0;    // its bytes
        size_t position = 0;  // the next of them
        int dataEnd = 0;      // nonzero once the data has ended: the status that ending means
    };

    // Data held whole, as a source: the code size, then all the data as one block.
    struct WholeSource {
        const WholeData &data;
        bool given = false;
        int operator()() const { return data.codeSize; }
    };

    // Reads the next sub-block into block_; false once the data has ended (dataEnd then says why:
    // the file ended, or the block terminator came before the end code).
    template <class Source>
    bool nextBlock(Source &source, Bits &in) {
        if (in.dataEnd) return false;
        if constexpr (std::is_same_v<Source, WholeSource>) {
            in.data = source.data.bytes;
            in.length = source.given ? 0 : source.data.size;
            in.position = 0;
            source.given = true;
            if (in.length == 0) in.dataEnd = source.data.ended;
            return in.length > 0;
        }
        const int length = source();
        if (length <= 0) {
            in.dataEnd = length < 0 ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
            return false;
        }
        in.data = block_;
        in.length = 0;
        in.position = 0;
        if constexpr (requires { source.read(block_, length); }) {
            // A source that reads whole runs of bytes at once.
            const int read = source.read(block_, length);
            in.length = size_t(std::max(read, 0));
            if (read < length) in.dataEnd = IMAGE_ERR_READ;
            return in.length > 0;
        }
        while (in.length < size_t(length)) {
            const int b = source();
            if (b < 0) {
                // The bytes before the end of the file still count; the data end after them.
                in.dataEnd = IMAGE_ERR_READ;
                break;
            }
            block_[in.length++] = uint8_t(b);
        }
        return in.length > 0;
    }

    // The next code of `width` bits, or -1 when the data have ended. A code cut short by the block
    // terminator is completed with 0 bits when that makes it the end code (some writers give the
    // end code one bit fewer than the table calls for); any other is not read, nor one cut by the
    // end of the file, so that a file cut inside its codes does not read as complete.
    template <class Source>
    [[gnu::always_inline]] int nextCode(Source &source, Bits &in, int width, int endCode) {
        while (in.count < width) {
            if (in.position == in.length && !nextBlock(source, in)) {
                const bool terminated = in.dataEnd == IMAGE_ERR_CORRUPT;
                if (!terminated || in.count == 0 || in.bits != uint64_t(endCode)) return -1;
                in.count = width;
                break;
            }
            if (in.length - in.position >= 8) {
                // Eight bytes at once, of which those that fit whole are taken: the bits of the
                // rest are already in place when they are taken by the next refill.
                in.bits |= loadLe64(in.data + in.position) << in.count;
                in.position += size_t(63 - in.count) >> 3;
                in.count |= 56;
                break;
            }
            // Whole bytes while they fit the bit buffer, so most codes need no refill.
            while (in.count <= 56 && in.position < in.length) {
                in.bits |= uint64_t(in.data[in.position++]) << in.count;
                in.count += 8;
            }
        }
        const int code = int(in.bits & ((uint64_t(1) << width) - 1));
        in.bits >>= width;
        in.count -= width;
        return code;
    }

    static uint64_t loadLe64(const uint8_t *p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }

    uint8_t block_[255] = {};
};

template <class Source, class Sink>
int LzwEncoder::encode(int minCodeSize, Source &&source, Sink &&sink) {
    if (minCodeSize == 1) minCodeSize = 2;
    if (minCodeSize < 2 || minCodeSize > 9) return kBadCodeSize;
    if (minCodeSize <= 8) return encodeWith<uint32_t, 8>(minCodeSize, source, sink);
    return encodeWith<uint64_t, 9>(minCodeSize, source, sink);
}

template <class Slot, int PixelBits, class Source, class Sink>
int LzwEncoder::encodeWith(int minCodeSize, Source &source, Sink &sink) {
    Scratch owned = Scratch::tagged(tag("GIFh"), sizeof(Table<Slot>));
    if (!owned) return kNoTable;
    Table<Slot> &table = *owned.as<Table<Slot>>();
    codes_.minCodeSize = minCodeSize;
    staged_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;

    const uint8_t codeSizeByte = uint8_t(minCodeSize);
    if (int e = sink(&codeSizeByte, size_t(1))) return e;
    codes_.reset(minCodeSize);
    table.clear();
    if (int e = putCode(codes_.clearCode, sink)) return e;

    const uint32_t mask = uint32_t(codes_.clearCode - 1);
    int status = 0;
    auto pixels = source();
    if (pixels.empty()) {
        status = kSourceEmpty;
    } else {
        auto *p = pixels.data(), *end = p + pixels.size();
        uint32_t prefix = *p++ & mask;
        uint32_t free = uint32_t(codes_.freeCode), limit = uint32_t(codes_.limit);
        uint16_t pending[kPending];
        int n = 0;
        for (;;) {
            if (p == end) {
                pixels = source();
                if (pixels.empty()) break;
                p = pixels.data();
                end = p + pixels.size();
            }
            const uint32_t pixel = *p++ & mask;
            const uint32_t key = prefix << PixelBits | pixel;
            uint32_t h = slotOf(prefix, spread(pixel));
            // The table is never full, so an empty slot ends the probe. Whether the string was
            // found must not be a branch (it goes either way at random in a detailed picture):
            // the probe ends when the key's difference or the slot plus one (0 only for an empty
            // slot) is 0, one test on their minimum, and the choices below are masks.
            Slot slot = table.slot[h];
            Slot difference = Slot(slot >> 12) ^ key;
            while (std::min(difference, Slot(slot + 1)) != 0) [[unlikely]] {
                h = (h + 1) & (kSlots - 1);
                slot = table.slot[h];
                difference = Slot(slot >> 12) ^ key;
            }
            // Found: the string grows by the pixel. Not found: the prefix goes out, the string
            // takes the next free code (the slot is stored again unchanged when found) and the
            // pixel starts the next one. The slot of code 4096, which is never handed out, goes
            // with the reset that follows it at once.
            const uint32_t missed = difference != 0;
            const Slot keep = Slot(missed) - 1;  // all ones when found
            pending[n] = uint16_t(prefix);
            n += int(missed);
            table.slot[h] = (slot & keep) | ((Slot(key) << 12 | free) & ~keep);
            const uint32_t atLimit = (free == limit) & missed;
            free += missed & (free < uint32_t(kMaxCodes));
            prefix = (uint32_t(slot) & 0xFFF & uint32_t(keep)) | (pixel & ~uint32_t(keep));
            if (atLimit) [[unlikely]] {
                if (int e = putCodes(pending, n, sink)) return e;
                n = 0;
                codes_.freeCode = int(free);
                if (codes_.codeWidth < kMaxCodeWidth) {
                    ++codes_.codeWidth;
                    codes_.limit <<= 1;
                } else {
                    if (int e = putCode(codes_.clearCode, sink)) return e;
                    codes_.reset(minCodeSize);
                    table.clear();
                }
                free = uint32_t(codes_.freeCode);
                limit = uint32_t(codes_.limit);
            }
        }
        codes_.freeCode = int(free);
        if (int e = putCodes(pending, n, sink)) return e;
        if (int e = putCode(int(prefix), sink)) return e;
        // The decoder adds a string for this last code too; when that fills the current width
        // it reads the end code one bit wider, so it is written that wide.
        if (codes_.freeCode == codes_.limit && codes_.codeWidth < kMaxCodeWidth) ++codes_.codeWidth;
    }
    if (int e = putCode(codes_.endCode, sink)) return e;
    if (int e = finishBlocks(sink)) return e;
    return status;
}

// What an output answers when its last pixel is out (and the stop poll of its last row answered
// 0): the decoding ends there with success, whatever codes follow.
inline constexpr int kOutputComplete = 1;

template <class Sink>
class LzwDecoder::ChainOutput {
public:
    ChainOutput(Sink &sink, uint64_t count) : sink_(sink), remaining_(count) {}
    bool allocate(Scratch &owned) {
        owned = Scratch::tagged(tag("GIFt"), sizeof(Table));
        t_ = owned.as<Table>();
        return bool(owned);
    }
    bool complete() const { return remaining_ == 0; }
    // The first code after a clear: a single pixel.
    int single(int code) {
        first_ = code;
        if (int e = sink_(code)) return e;
        return --remaining_ == 0 ? kOutputComplete : 0;
    }
    // The string of code (at most the next free code), then the entry `free` defined as the
    // previous string and this string's first pixel (when free is below the table's size).
    [[gnu::always_inline]] int string(int code, int free, int previous, int clear) {
        int sp = 0;
        int walk = code;
        if (code == free) {
            // The string being defined by this very code: the previous one and its own first pixel.
            t_->stack[sp++] = uint16_t(first_);
            walk = previous;
        }
        while (walk >= clear) {
            t_->stack[sp++] = t_->suffix[walk];
            walk = t_->prefix[walk];
        }
        t_->stack[sp++] = uint16_t(walk);
        first_ = walk;
        // Pixels past the last one are dropped; the count goes down only once the sink has
        // taken them all, so that a stop at the last pixel stays a stop.
        const int end = uint64_t(sp) > remaining_ ? sp - int(remaining_) : 0;
        const uint64_t taken = uint64_t(sp - end);
        while (sp > end)
            if (int e = sink_(int(t_->stack[--sp]))) return e;
        if ((remaining_ -= taken) == 0) return kOutputComplete;
        if (free < kMaxCodes) {
            t_->prefix[free] = uint16_t(previous);
            t_->suffix[free] = uint16_t(first_);
        }
        return 0;
    }
    int finish() { return 0; }

private:
    struct Table {
        uint16_t prefix[kMaxCodes];
        uint16_t suffix[kMaxCodes];
        uint16_t stack[kMaxCodes + 1];  // one string collected backwards; none is longer than the table
    };
    Sink &sink_;
    uint64_t remaining_;  // pixels still wanted
    Table *t_ = nullptr;
    int first_ = 0;  // first pixel of the previous string
};

template <class RowDone>
class LzwDecoder::CopyOutput {
public:
    CopyOutput(uint8_t *out, uint64_t count, uint32_t width, RowDone &rowDone)
        : out_(out), count_(count), width_(width), rowEnd_(width), rowDone_(rowDone), complete_(count == 0) {}
    bool allocate(Scratch &owned) {
        owned = Scratch::tagged(tag("GIFt"), sizeof(Table));
        t_ = owned.as<Table>();
        if (!owned) return false;
        for (int k = 0; k < 256; ++k) {
            t_->start[k] = kRootPixels.data() + k;
            t_->length[k] = 1;
        }
        return true;
    }
    bool complete() const { return complete_; }
    // Never called once the picture is complete (the decoding ends there), so there is room.
    int single(int code) {
        last_ = position_;
        lastLength_ = 1;
        out_[position_++] = uint8_t(code);
        return rowsDone();
    }
    [[gnu::always_inline]] int string(int code, int free, int previous, int clear) {
        (void)previous;
        // The new entry is the previous string and the first pixel of this one, which follows it
        // in the output: it starts where the previous string does and is one pixel longer.
        // (Once the table is full, free stays at kMaxCodes, whose entry no code can name.)
        t_->start[free] = out_ + last_;
        t_->length[free] = uint16_t(lastLength_ + 1);
        // Single pixels of a byte-sized code take the same road as longer strings (their
        // entries point into kRootPixels), so that no branch guesses which comes next.
        if (clear > 256 && code < clear) return single(code);
        const uint64_t at = position_;
        const uint32_t length = code == free ? lastLength_ + 1 : t_->length[code];
        const uint8_t *from = code == free ? out_ + last_ : t_->start[code];
        last_ = at;
        lastLength_ = length;
        if (length > count_ - at) {
            // More pixels than the picture holds: what fits, and the picture is complete.
            copy(at, from, uint32_t(count_ - at), false);
            position_ = count_;
            return rowsDone();
        }
        if (code == free) {
            // The previous string and then its own first pixel.
            copy(at, from, length - 1, true);
            out_[at + length - 1] = *from;
        } else {
            copy(at, from, length, true);
        }
        position_ = at + length;
        return position_ >= rowEnd_ ? rowsDone() : 0;
    }
    // The bytes written beyond the last pixel go back to what they were (0: the map is zeroed).
    int finish() {
        if (written_ > position_) std::memset(out_ + position_, 0, size_t(written_ - position_));
        return 0;
    }

private:
    // The source lies wholly before the destination in the picture, or in kRootPixels. Copying
    // in 16-byte pieces may read bytes after the source (never needed; kRootPixels has room for
    // them) and write past the string (later strings overwrite it, finish() clears the rest);
    // never past the picture's end.
    [[gnu::always_inline]] void copy(uint64_t to, const uint8_t *s, uint32_t n, bool wide) {
        const uint64_t rounded = (uint64_t(n) + 15) & ~uint64_t(15);
        if (!wide || n == 0 || rounded > count_ - to) {
            std::memcpy(out_ + to, s, n);
            return;
        }
        uint8_t *d = out_ + to;
        // Most strings take one piece: it goes without a loop.
        uint8_t piece[16];
        std::memcpy(piece, s, 16);
        std::memcpy(d, piece, 16);
        for (uint64_t i = 16; i < rounded; i += 16) [[unlikely]] {
            std::memcpy(piece, s + i, 16);
            std::memcpy(d + i, piece, 16);
        }
        if (to + rounded > written_) written_ = to + rounded;
    }
    int rowsDone() {
        while (position_ >= rowEnd_) {
            if (int e = rowDone_(row_)) return e;
            ++row_;
            if (rowEnd_ == count_) {
                complete_ = true;
                return kOutputComplete;
            }
            rowEnd_ += width_;
        }
        return 0;
    }

    struct Table {
        const uint8_t *start[kMaxCodes + 1];
        uint16_t length[kMaxCodes + 1];
    };
    uint8_t *out_;
    uint64_t count_;
    uint64_t width_;
    uint64_t rowEnd_;
    RowDone &rowDone_;
    Table *t_ = nullptr;
    uint64_t position_ = 0;
    uint64_t written_ = 0;   // the end of the bytes written, pieces included
    uint64_t last_ = 0;      // where the previous string starts
    uint32_t lastLength_ = 0;
    int32_t row_ = 0;
    bool complete_;
};

template <class Source, class Sink>
int LzwDecoder::decode(Source &&source, Sink &&sink, uint64_t count) {
    ChainOutput<Sink> output(sink, count);
    return run(source, output);
}

template <class Source, class RowDone>
int LzwDecoder::decodeInto(Source &&source, uint8_t *out, uint64_t count, uint32_t width, RowDone &&rowDone) {
    if (width == 0) count = 0;
    CopyOutput<RowDone> output(out, count, width ? width : 1, rowDone);
    return run(source, output);
}

template <class RowDone>
int LzwDecoder::decodeWhole(const WholeData &data, uint8_t *out, uint64_t count, uint32_t width, RowDone &&rowDone) {
    WholeSource source{data};
    return decodeInto(source, out, count, width, rowDone);
}

template <class Source, class Output>
int LzwDecoder::run(Source &source, Output &output) {
    // The table is held apart from the output, whose state the compiler may then keep in
    // registers (no call takes the output's address).
    Scratch table;
    if (!output.allocate(table)) return kNoTable;
    Bits in;
    CodeSpace codes;
    const int minCodeSize = source();
    if (minCodeSize < 0) return IMAGE_ERR_READ;
    if (minCodeSize < 2 || minCodeSize > kMaxReadCodeSize) return kBadCodeSize;
    codes.reset(minCodeSize);
    const int clear = codes.clearCode;
    const int end = codes.endCode;
    // Once the last pixel is out the codes after it are not read.
    auto ended = [&output](int e) { return output.complete() ? output.finish() : e; };
    if (output.complete()) return output.finish();  // a picture without pixels

    bool afterClear = true;
    int previous = 0;
    for (;;) {
        const int code = nextCode(source, in, codes.codeWidth, end);
        if (code < 0) return in.dataEnd ? in.dataEnd : IMAGE_ERR_READ;
        if (afterClear) {
            // Some encoders put a clear code before every pixel, or two at the start.
            if (code == clear) continue;
            // An end code here ends a stream without pixels (a write stopped before its first row).
            if (code == end) return output.finish();
            // Right after a clear the table holds only the single pixels.
            if (code > clear) return IMAGE_ERR_CORRUPT;
            if (int e = output.single(code)) return ended(e);
            previous = code;
            afterClear = false;
            continue;
        }
        if (code == clear) {
            codes.reset(minCodeSize);
            afterClear = true;
            continue;
        }
        if (code == end) return output.finish();
        int free = codes.freeCode;
        if (code > free) return IMAGE_ERR_CORRUPT;
        if (int e = output.string(code, free, previous, clear)) return ended(e);
        if (free < kMaxCodes) {
            codes.freeCode = ++free;
            if (free == codes.limit && codes.codeWidth < kMaxCodeWidth) {
                ++codes.codeWidth;
                codes.limit <<= 1;
            }
        }
        previous = code;
    }
}

}  // namespace vek::gif

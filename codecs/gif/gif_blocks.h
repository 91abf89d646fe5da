// Pieces of the GIF block structure that the readers share: the LZW data read straight from the
// stream, sub-block chains, the row order of interlaced images and a list that grows in scratch
// memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "codecs/common/file_reader.h"
#include "codecs/gif/lzw.h"
#include "core/file.h"
#include "core/memory.h"

namespace vek::gif {

// Disposal methods as the graphic control extension stores them (4..7 are undefined and mean
// none).
enum Disposal : uint8_t { kDisposeNone = 0, kDisposeKeep = 1, kDisposeBackground = 2, kDisposePrevious = 3 };

// The LZW decoder's byte source: the stream itself, its sub-blocks read whole.
struct StreamBytes {
    std::FILE *file;
    int operator()() const { return getc_unlocked(file); }
    int read(uint8_t *into, int n) const { return int(std::fread(into, 1, size_t(n), file)); }
};

// The most pixels LZW data of `dataBytes` bytes can give: a code names a string of at most 4096
// pixels and takes at least code size + 1 bits. Pictures are allocated only within this bound, so
// that a descriptor claiming 65535 x 65535 over a few bytes of data costs nothing.
inline uint64_t mostPixels(uint64_t dataBytes, int codeSize) {
    return dataBytes * 8 / uint64_t(codeSize + 1) * uint64_t(kMaxCodes);
}

// A stream read in pieces of 64 KiB: the data come in sub-blocks of 255 bytes, and a larger
// buffer than stdio's default means fewer, larger reads from the system. Before any read.
inline void readAhead(File &f) { std::setvbuf(f.get(), nullptr, _IOFBF, size_t(1) << 16); }

// The next sub-block of a chain into `block` (255 bytes): its length, 0 at the terminator, -1
// when the file ends first.
inline int readSubBlock(codec::FileReader &in, unsigned char *block) {
    const int length = in.next();
    if (length <= 0) return length;
    return in.read(block, size_t(length)) ? length : -1;
}

// Skips the rest of a chain, adding its data bytes to `bytes` (a chain cut by the end of the file
// counts what it has). False when the file ends before the terminator. The sub-blocks are read
// through the stream's buffer rather than sought past: a seek is a system call, and the data
// hold one sub-block for every 255 bytes.
inline bool skipSubBlocks(codec::FileReader &in, uint64_t &bytes) {
    unsigned char block[255];
    for (int length; (length = in.next()) != 0;) {
        if (length < 0) return false;
        bytes += std::min<uint64_t>(uint64_t(length), in.remaining());
        if (!in.read(block, size_t(length))) return false;
    }
    return true;
}

// An image's LZW data read whole from its code size byte: the bytes of every sub-block one after
// the other in a block that grows as they come (so a chain cut short costs only what it holds),
// for the decoder to read without a call a sub-block.
class GatheredData {
public:
    // 0; IMAGE_ERR_READ when the file ends before the code size; kBadCodeSize for a code size
    // outside 2..11; IMAGE_ERR_NO_MEMORY. A chain cut by the end of the file keeps what it has.
    // Room for `expected` bytes (at most what the file has left) is taken at once: growing a
    // block of megabytes by doubling costs more than the reading.
    int read(codec::FileReader &in, uint64_t expected) {
        whole_.codeSize = in.next();
        if (whole_.codeSize < 0) return IMAGE_ERR_READ;
        if (whole_.codeSize < 2 || whole_.codeSize > kMaxReadCodeSize) return kBadCodeSize;
        // A host that refuses the room at once may still lend it as the data come.
        reserve(size_t(std::min(expected, in.remaining())));
        for (;;) {
            const int length = in.next();
            if (length <= 0) {
                whole_.ended = length < 0 ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
                return 0;
            }
            const size_t n = size_t(std::min<uint64_t>(uint64_t(length), in.remaining()));
            if (!reserve(size_ + n)) return IMAGE_ERR_NO_MEMORY;
            in.read(block_.data() + size_, n);
            size_ += n;
            if (n < size_t(length)) return whole_.ended = IMAGE_ERR_READ, 0;
        }
    }
    int codeSize() const { return whole_.codeSize; }
    uint64_t size() const { return size_; }
    WholeData whole() const {
        WholeData w = whole_;
        w.bytes = block_.data();
        w.size = size_;
        return w;
    }

private:
    bool reserve(size_t bytes) {
        if (bytes <= block_.size()) return true;
        Scratch grown = Scratch::tagged(tag("GIFw"), std::max(bytes, std::max(block_.size() * 2, size_t(1) << 16)));
        if (!grown) return false;
        if (size_) std::memcpy(grown.data(), block_.data(), size_);
        block_ = std::move(grown);
        return true;
    }

    WholeData whole_;
    Scratch block_;
    size_t size_ = 0;
};

// The image row that the k-th row of the data fills: rows in order, or for an interlaced image
// the four passes, every 8th row from row 0, every 8th from row 4, every 4th from row 2, every
// 2nd from row 1.
class RowOrder {
public:
    RowOrder(int32_t height, bool interlaced) : height_(height), pass_(interlaced ? 0 : kPasses) {}
    int32_t row() const { return row_; }
    void advance() {
        if (pass_ == kPasses) {
            ++row_;
            return;
        }
        row_ += kSteps[pass_];
        while (row_ >= height_ && pass_ + 1 < kPasses) row_ = kStarts[++pass_];
    }

private:
    static constexpr int kPasses = 4;
    static constexpr int32_t kStarts[kPasses] = {0, 4, 2, 1};
    static constexpr int32_t kSteps[kPasses] = {8, 8, 4, 2};
    int32_t height_;
    int pass_;  // kPasses: not interlaced
    int32_t row_ = 0;
};

// Entries appended one by one into scratch memory that doubles as it fills (trivially copyable
// entries only).
template <class T>
class ScratchList {
public:
    explicit ScratchList(uint32_t tagValue) : tag_(tagValue) {}
    size_t size() const { return size_; }
    T &operator[](size_t i) { return block_.as<T>()[i]; }
    const T &operator[](size_t i) const { return block_.as<T>()[i]; }
    const T *data() const { return block_.as<T>(); }
    // False when the list cannot grow.
    bool push(const T &entry) { return append(&entry, 1); }
    bool append(const T *entries, size_t n) {
        if (n > capacity_ - size_ && !grow(n)) return false;
        std::memcpy(block_.as<T>() + size_, entries, n * sizeof(T));
        size_ += n;
        return true;
    }

private:
    bool grow(size_t n) {
        size_t capacity = capacity_ ? capacity_ : 16;
        while (capacity - size_ < n) capacity *= 2;
        Scratch bigger = Scratch::tagged(tag_, capacity * sizeof(T));
        if (!bigger) return false;
        if (size_) std::memcpy(bigger.data(), block_.data(), size_ * sizeof(T));
        block_ = std::move(bigger);
        capacity_ = capacity;
        return true;
    }

    uint32_t tag_;
    Scratch block_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace vek::gif

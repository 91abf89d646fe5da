// The parts of the netpbm reader: a buffered input over the stream, and the header of one
// picture in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file.h"
#include "core/memory.h"

namespace vek::pnm {

// Bytes of a file or memory stream read through one buffer, with the length known so that a
// header's claims can be checked against what is left.
class Input {
public:
    static constexpr size_t kBufferBytes = 65536;

    explicit Input(File &file);
    // Whether the buffer could be had, and the stream's length told.
    bool buffered() const { return bool(buffer_); }
    bool measured() const { return length_ >= 0; }

    // The next byte, or -1 at the end.
    int get() { return pos_ < len_ || fill() ? buffer_.data()[pos_++] : -1; }
    int peek() { return pos_ < len_ || fill() ? buffer_.data()[pos_] : -1; }
    // Exactly n bytes, or false.
    bool read(unsigned char *out, size_t n);
    bool skip(uint64_t n);
    uint64_t remaining() const { return offset() < uint64_t(length_) ? uint64_t(length_) - offset() : 0; }

private:
    bool fill();
    uint64_t offset() const { return base_ + pos_; }

    File &file_;
    Scratch buffer_;
    size_t pos_ = 0, len_ = 0;
    uint64_t base_ = 0;  // the stream offset of the buffer's first byte
    long length_ = -1;
};

inline bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The comment lines of a header, kept up to a bound (the rest is skipped).
struct Comment {
    static constexpr size_t kMost = 4096;
    char text[kMost + 1] = {};
    size_t length = 0;
    void add(int c) {
        if (length < kMost) text[length++] = char(c);
    }
};

struct Header {
    int kind = 0;           // the digit of P1..P7
    uint32_t width = 0, height = 0;
    uint32_t depth = 1;     // samples a pixel
    uint32_t maxval = 1;
    int layout = 0;         // VEK_LAYOUT_*
    bool plain() const { return kind <= 3; }
    bool bits() const { return kind == 1 || kind == 4; }
    uint32_t sampleBytes() const { return maxval > 255 ? 2 : 1; }
    // Bytes of one raw row (P4: a bit a pixel, rows padded to bytes).
    uint64_t rowBytes() const {
        return bits() ? (uint64_t(width) + 7) / 8 : uint64_t(width) * depth * sampleBytes();
    }
    // Samples of the whole raster.
    uint64_t samples() const { return uint64_t(width) * height * (bits() ? 1 : depth); }
};

// Reads the header that starts at the input's position ('P' and the digit first). 0, or
// IMAGE_ERR_BAD_FORMAT for a header that is not netpbm's or describes what no file holds
// (no pixels, a maxval outside 1..65535, an unknown tuple type), IMAGE_ERR_READ when the stream
// ends inside it. Comments go to `comment` when it is given.
int readHeader(Input &in, Header &h, Comment *comment);

// Skips white space (and, in a plain raster, comments) before a token; the first byte after it.
int skipSpace(Input &in);
// A decimal number of a plain raster or header: digits up to a byte that is not one; -1 when
// there are none or the value exceeds `most`.
int64_t readNumber(Input &in, int64_t most);

// Past one picture's raster (the header read), and to the next picture: true when another header
// starts there.
bool skipRaster(Input &in, const Header &h);
bool atAnotherPicture(Input &in);

}  // namespace vek::pnm

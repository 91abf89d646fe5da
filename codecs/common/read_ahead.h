// A file read ahead in blocks, for decoders that walk the bytes with local pointers: the stream's
// own buffer pointers would be reloaded after every byte a decoder stores.
//
//   const uint8_t *p = ahead.begin(), *end = ahead.end();
//   ... when end - p is too short for the next item: ahead.consume(p); ahead.refill();
//       p = ahead.begin(); end = ahead.end(); ...
//   ahead.consume(p);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vek::codec {

class ReadAhead {
public:
    explicit ReadAhead(std::FILE *file) : file_(file) {}

    // The bytes read and not yet used.
    const uint8_t *begin() const { return buffer_ + position_; }
    const uint8_t *end() const { return buffer_ + length_; }
    // The bytes before p (between begin() and end()) are used.
    void consume(const uint8_t *p) { position_ = size_t(p - buffer_); }

    // Keeps the bytes not yet used at the front and reads more after them; false at the end of
    // the file with nothing left.
    bool refill() {
        const size_t left = length_ - position_;
        std::memmove(buffer_, buffer_ + position_, left);
        position_ = 0;
        length_ = left;
        if (!ended_) {
            const size_t got = std::fread(buffer_ + left, 1, sizeof buffer_ - left, file_);
            ended_ = got == 0;
            length_ += got;
        }
        return length_ > 0;
    }

private:
    std::FILE *file_;
    bool ended_ = false;
    size_t position_ = 0, length_ = 0;
    uint8_t buffer_[16384];
};

}  // namespace vek::codec

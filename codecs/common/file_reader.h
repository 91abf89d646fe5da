// Fields of a file read in order, bounded by what the file holds: a read past the end yields 0 (or
// nothing) and marks the reader failed, and the mark stays, so a group of reads is tested once.
// Knowing the length up front lets a reader check that the file can hold a picture before it
// allocates one.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>

#include "core/bytes.h"
#include "core/file.h"

namespace vek::codec {

class FileReader {
public:
    // Reads from the file's current position; a file whose length cannot be told fails at once.
    explicit FileReader(File &file) : file_(file) {
        const long here = file.tell();
        const long end = file.length();
        measured_ = ok_ = here >= 0 && end >= here;
        position_ = ok_ ? uint64_t(here) : 0;
        length_ = ok_ ? uint64_t(end) : 0;
    }

    uint64_t length() const { return length_; }
    uint64_t position() const { return position_; }
    uint64_t remaining() const { return length_ - position_; }
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    void fail() { ok_ = false; }

    // Exactly n bytes into out, or false (and failed) when the file holds fewer.
    bool read(void *out, size_t n) {
        if (!ok_ || n > remaining() || !file_.read(out, n)) return fail(), false;
        position_ += n;
        return true;
    }
    bool skip(uint64_t n) { return ok_ && n <= remaining() ? seek(position_ + n) : (fail(), false); }
    bool seek(uint64_t offset) {
        if (!ok_ || offset > length_ || offset > uint64_t(LONG_MAX) || !file_.seek(long(offset))) return fail(), false;
        position_ = offset;
        return true;
    }
    // Back (or on) to an offset after a look ahead, whatever the look ahead met: clears the
    // failure mark of a file whose length is known.
    bool reseek(uint64_t offset) {
        ok_ = measured_;
        return seek(offset);
    }
    // The next byte, or -1 at the end of the file (which fails the reader).
    int next() {
        unsigned char b;
        return read(&b, 1) ? b : -1;
    }

    uint8_t u8() {
        unsigned char b[1] = {};
        read(b, 1);
        return b[0];
    }
    uint16_t le16() { return getLe16(field<2>().b); }
    uint32_t le32() { return getLe32(field<4>().b); }
    uint16_t be16() { return getBe16(field<2>().b); }
    uint32_t be32() { return getBe32(field<4>().b); }

private:
    template <size_t N>
    struct Field {
        unsigned char b[N];
    };
    template <size_t N>
    Field<N> field() {
        Field<N> f{};
        read(f.b, N);
        return f;
    }

    File &file_;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    bool ok_ = false;
    bool measured_ = false;
};

}  // namespace vek::codec

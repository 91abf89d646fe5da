// Byte-order helpers and a bounds-checked reader for bytes that come from files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vek {

// The result does not depend on the machine's byte order or on p's alignment: the bytes 0x34, 0x12
// give 0x1234.
inline uint16_t getLe16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const unsigned char *p) {
    // Widened before shifting, since a byte promoted to int and shifted by 24 could reach the sign
    // bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t getBe16(const unsigned char *p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t getBe32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Stores the low 16 bits and drops the rest, which lets putLe32 pass its value unmasked.
inline void putLe16(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(unsigned char *p, uint32_t v) {
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}
inline void putBe16(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void putBe32(unsigned char *p, uint32_t v) {
    // The high half goes first; each half is cut to 16 bits by putBe16.
    putBe16(p, v >> 16);
    putBe16(p + 2, v);
}

// Reads fields at offsets of a byte span. A read outside the span yields 0 and marks the reader
// failed; test it once after a group of reads.
class ByteReader {
public:
    ByteReader(const unsigned char *data, size_t size) : d_(data, size) {}
    explicit ByteReader(std::span<const unsigned char> data) : d_(data) {}

    uint8_t u8(size_t at) { return fits(at, 1) ? d_[at] : 0; }
    uint16_t le16(size_t at) { return fits(at, 2) ? getLe16(&d_[at]) : 0; }
    uint32_t le32(size_t at) { return fits(at, 4) ? getLe32(&d_[at]) : 0; }
    uint16_t be16(size_t at) { return fits(at, 2) ? getBe16(&d_[at]) : 0; }
    uint32_t be32(size_t at) { return fits(at, 4) ? getBe32(&d_[at]) : 0; }
    // Reinterprets the bits as two's complement: 0xFFFE reads as -2. A failed read gives 0 here
    // too.
    int16_t sle16(size_t at) { return int16_t(le16(at)); }
    int32_t sle32(size_t at) { return int32_t(le32(at)); }
    int16_t sbe16(size_t at) { return int16_t(be16(at)); }
    int32_t sbe32(size_t at) { return int32_t(be32(at)); }

    size_t size() const { return d_.size(); }
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }

private:
    // Compares by subtraction because at + n could wrap for a huge offset. The first test keeps
    // the subtraction from wrapping. With 10 bytes, 4 at offset 8 fail as 4 > 2.
    bool fits(size_t at, size_t n) {
        if (at > d_.size() || n > d_.size() - at) {
            ok_ = false;
            return false;
        }
        return true;
    }
    // Only a view: the bytes must outlive the reader.
    std::span<const unsigned char> d_;
    // Not set back to true by later good reads, so one test covers a whole group.
    bool ok_ = true;
};

// Builds a little- or big-endian record in memory (headers before they are written).
class ByteWriter {
public:
    // Keeps the low byte only, so the wider writers can pass shifted values unmasked. Returning
    // the writer allows chained calls.
    ByteWriter &u8(uint32_t v) { b_.push_back(uint8_t(v)); return *this; }
    ByteWriter &le16(uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter &le32(uint32_t v) { return le16(v).le16(v >> 16); }
    ByteWriter &be16(uint32_t v) { return u8(v >> 8).u8(v); }
    ByteWriter &be32(uint32_t v) { return be16(v >> 16).be16(v); }
    // p must not point into this writer's own data, as the insertion may move it.
    ByteWriter &bytes(const void *p, size_t n) {
        auto *c = static_cast<const unsigned char *>(p);
        b_.insert(b_.end(), c, c + n);
        return *this;
    }
    ByteWriter &fill(uint8_t v, size_t n) { b_.insert(b_.end(), n, v); return *this; }
    // Appending more may reallocate, so pointers taken from this vector do not survive further
    // writes.
    const std::vector<unsigned char> &data() const { return b_; }
    size_t size() const { return b_.size(); }

private:
    std::vector<unsigned char> b_;
};

}  // namespace vek

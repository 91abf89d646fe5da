/*
 * Finds the picture orientation in an EXIF block by walking the entries of its first directory.
 * The byte-order mark is checked first, because ExifReader picks the order of each later field
 * from the first byte alone.
 */
#include "codecs/common/exif.h"

#include <cstdint>

#include "core/bytes.h"

namespace vek::codec {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntryBytes = 12;

// Fields in the block's own byte order.
class ExifReader {
public:
    ExifReader(const unsigned char *p, size_t n) : r_(p, n), bigEndian_(n >= 2 && p[0] == 'M') {}
    uint16_t u16(size_t at) { return bigEndian_ ? r_.be16(at) : r_.le16(at); }
    uint32_t u32(size_t at) { return bigEndian_ ? r_.be32(at) : r_.le32(at); }
    bool ok() const { return r_.ok(); }

private:
    ByteReader r_;
    bool bigEndian_;
};

bool hasByteOrderMark(const unsigned char *p, size_t n) {
    return n >= 8 && ((p[0] == 'I' && p[1] == 'I') || (p[0] == 'M' && p[1] == 'M'));
}

}  // namespace

int exifOrientation(const unsigned char *exif, size_t size) {
    if (!exif || !hasByteOrderMark(exif, size)) return 0;
    ExifReader r(exif, size);
    if (r.u16(2) != 42) return 0;
    const size_t directory = r.u32(4);
    const unsigned entries = r.u16(directory);
    for (unsigned i = 0; i < entries && r.ok(); ++i) {
        const size_t at = directory + 2 + size_t(i) * kEntryBytes;
        if (r.u16(at) != kOrientationTag) continue;
        // The value counts only as a single SHORT, which sits in the first two bytes of the value
        // field in either byte order. Big-endian 01 12, 00 03, 00 00 00 01, 00 06 gives 6.
        const unsigned value = r.u16(at + 2) == kShortType && r.u32(at + 4) == 1 ? r.u16(at + 8) : 0;
        return r.ok() && value >= 1 && value <= 8 ? int(value) : 0;
    }
    return 0;
}

}  // namespace vek::codec

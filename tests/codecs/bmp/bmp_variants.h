// BMP files of the kinds other programs write, built byte by byte for the BMP tests: run-length
// coded palettes (RLE8, RLE4), 16- and 32-bit pixels with bit-field masks, the later information
// headers and the 12-byte header of OS/2 and Windows 2 files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "tests/support/test_support.h"

namespace vek::test::bmp {

struct VariantLayout {
    uint32_t infoSize = 40;  // 12, 40, 52, 56, 108 or 124
    int32_t width = 0;
    int32_t storedHeight = 0;  // negative: top row first (not with 12)
    uint16_t bits = 8;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;                        // bit fields: red, green, blue[, alpha]
    std::vector<std::array<unsigned char, 3>> palette;  // (red, green, blue) entries
    Bytes data;                                         // the pixel data as stored
};

// The file: headers, masks after a 40-byte header (inside the later ones), palette (3-byte entries
// after a 12-byte header, 4-byte otherwise), data.
inline Bytes makeVariant(const VariantLayout &s) {
    const bool core = s.infoSize == 12;
    const size_t masksAfter = s.infoSize == 40 ? 4 * s.masks.size() : 0;
    const size_t offset = 14 + s.infoSize + masksAfter + (core ? 3 : 4) * s.palette.size();
    ByteWriter w;
    w.u8('B').u8('M').le32(uint32_t(offset + s.data.size())).le32(0).le32(uint32_t(offset));
    if (core) {
        w.le32(12).le16(uint32_t(s.width)).le16(uint32_t(s.storedHeight)).le16(1).le16(s.bits);
    } else {
        w.le32(s.infoSize).le32(uint32_t(s.width)).le32(uint32_t(s.storedHeight)).le16(1).le16(s.bits);
        w.le32(s.compression).le32(uint32_t(s.data.size())).le32(2835).le32(2835);
        w.le32(uint32_t(s.palette.size())).le32(0);
        Bytes rest(s.infoSize - 40, 0);
        for (size_t i = 0; i < s.masks.size(); ++i)
            if (s.infoSize > 40 && 4 * i + 4 <= rest.size()) putLe32(&rest[4 * i], s.masks[i]);
        if (s.infoSize >= 108) putLe32(&rest[16], 0x73524742);  // "BGRs": the sRGB colour space
        w.bytes(rest.data(), rest.size());
        if (s.infoSize == 40)
            for (uint32_t m : s.masks) w.le32(m);
    }
    for (const auto &e : s.palette) {
        w.u8(e[2]).u8(e[1]).u8(e[0]);
        if (!core) w.u8(0);
    }
    w.bytes(s.data.data(), s.data.size());
    return w.data();
}

// A palette of n entries, entry i = (17 i, 255 - 9 i, 40 + 3 i) (mod 256).
inline std::vector<std::array<unsigned char, 3>> variantPalette(int n) {
    std::vector<std::array<unsigned char, 3>> p;
    for (int i = 0; i < n; ++i) p.push_back({uint8_t(17 * i), uint8_t(255 - 9 * i), uint8_t(40 + 3 * i)});
    return p;
}

// A run-length picture: RLE8 (bits 8) or RLE4 (bits 4) data for width x height, bottom row first.
inline VariantLayout runLength(int bits, int32_t width, int32_t height, const Bytes &data, uint32_t infoSize = 40) {
    VariantLayout s;
    s.infoSize = infoSize;
    s.width = width;
    s.storedHeight = height;
    s.bits = uint16_t(bits);
    s.compression = bits == 8 ? 1 : 2;
    s.palette = variantPalette(bits == 8 ? 256 : 16);
    s.data = data;
    return s;
}

// 16- or 32-bit pixels, stored little-endian, each file row padded to 4 bytes.
inline VariantLayout masked(int bits, int32_t width, const std::vector<std::vector<uint32_t>> &fileRows,
                          std::vector<uint32_t> masks, uint32_t infoSize = 40) {
    VariantLayout s;
    s.infoSize = infoSize;
    s.width = width;
    s.storedHeight = int32_t(fileRows.size());
    s.bits = uint16_t(bits);
    s.compression = masks.empty() ? 0 : 3;
    s.masks = std::move(masks);
    for (const auto &row : fileRows) {
        for (uint32_t p : row)
            for (int b = 0; b < bits / 8; ++b) s.data.push_back(uint8_t(p >> (8 * b)));
        s.data.resize((s.data.size() + 3) / 4 * 4, 0);
    }
    return s;
}

struct VariantFile {
    std::string name;
    Bytes bytes;
};

// The hand-built files of the kinds above, for the damage and memory checks.
inline std::vector<VariantFile> variantFiles() {
    // 6 x 4 RLE8: runs, an absolute run of 3 (padded), a delta, end of line, end of bitmap.
    const Bytes rle8 = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 2, 2, 1, 1, 5, 0, 0, 6, 4, 0, 1};
    // 7 x 3 RLE4: alternating nibbles, an absolute run of 5 (3 bytes, padded to 4), end of line.
    const Bytes rle4 = {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 2, 0xAB, 0, 0, 7, 0xCD, 0, 0, 0, 1};
    std::vector<std::vector<uint32_t>> rows16 = {{0x7C00, 0x03E0, 0x001F}, {0x1234, 0xFFFF, 0}};
    std::vector<std::vector<uint32_t>> rows32 = {{0x80FF0000, 0x4000FF00, 0x000000FF}, {0x12345678, 0, 0xFFFFFFFF}};
    VariantLayout core8;
    core8.infoSize = 12;
    core8.width = 5;
    core8.storedHeight = 2;
    core8.bits = 8;
    core8.palette = variantPalette(256);
    core8.data = {1, 2, 3, 4, 5, 0, 0, 0, 250, 251, 252, 253, 254, 0, 0, 0};
    return {
        {"RLE8", makeVariant(runLength(8, 6, 4, rle8))},
        {"RLE4", makeVariant(runLength(4, 7, 3, rle4, 124))},
        {"16-bit 5-6-5", makeVariant(masked(16, 3, rows16, {0xF800, 0x07E0, 0x001F}))},
        {"16-bit default", makeVariant(masked(16, 3, rows16, {}))},
        {"32-bit with alpha", makeVariant(masked(32, 3, rows32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124))},
        {"12-byte header", makeVariant(core8)},
    };
}

}  // namespace vek::test::bmp

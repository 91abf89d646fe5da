/*
 * Assembles BMP files in memory from a description of their header, palette and rows, and supplies
 * two small ready-made descriptions with the pixels a reader must return for them. The pixel data
 * is built first because the header needs its length. The description is not checked, so a test
 * can change one field and get a deliberately inconsistent file.
 */
#include "tests/codecs/bmp/bmp_fixture.h"

#include "core/bytes.h"

namespace vek::test::bmp {

Bytes makeBmp(const Fixture &f) {
    const size_t entries = f.palette.size();
    // For the 4-bit fixture this is 14 + 40 + 4 * 16 + 0 = 118.
    const uint32_t offset = uint32_t(14 + f.infoSize + 4 * entries + f.gapAfterPalette);
    Bytes data;
    for (const Bytes &row : f.fileRows) {
        data.insert(data.end(), row.begin(), row.end());
        // Rounds the total up to a multiple of four: 9 bytes become 12, and after the next row 21
        // become 24.
        data.resize((data.size() + 3) / 4 * 4, 0);  // each row padded separately
    }
    ByteWriter w;
    w.u8('B').u8('M').le32(uint32_t(offset + data.size())).le32(0).le32(offset);
    w.le32(f.infoSize).le32(uint32_t(f.width)).le32(uint32_t(f.storedHeight)).le16(1).le16(f.bits);
    w.le32(f.compression).le32(f.imageSizeZero ? 0 : uint32_t(data.size())).le32(2835).le32(2835);
    w.le32(uint32_t(entries)).le32(0);
    // The test keeps the unsigned subtraction from wrapping for header sizes below 40.
    if (f.infoSize > 40) w.fill(0, f.infoSize - 40);
    for (const auto &e : f.palette) w.u8(e[2]).u8(e[1]).u8(e[0]).u8(0);
    w.fill(0, f.gapAfterPalette);
    w.bytes(data.data(), data.size());
    return w.data();
}

std::vector<std::array<unsigned char, 3>> rampPalette(int entries) {
    std::vector<std::array<unsigned char, 3>> p;
    // Red and green wrap past 255 in long palettes, but blue differs for every entry up to 256, so
    // no two colours are equal.
    for (int i = 0; i < entries; ++i) p.push_back({uint8_t(i * 3 + 1), uint8_t(i * 5 + 2), uint8_t(255 - i)});
    return p;
}

Fixture fourBitFixture() {
    Fixture f;
    f.width = 5;
    f.storedHeight = 3;
    f.bits = 4;
    f.palette = rampPalette(16);
    f.fileRows = {{0xAB, 0xCD, 0xEF}, {0x01, 0x23, 0x4F}, {0x56, 0x78, 0x9F}};
    return f;
}
// The high half of each byte is the left pixel: the last stored row, 0x56 0x78 0x9F, is the top
// row 5 6 7 8 9, and its final F is padding.
const Bytes kFourBitTopFirst = {5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 10, 11, 12, 13, 14};

Fixture trueColourFixture() {
    Fixture f;
    f.width = 3;
    f.storedHeight = 2;
    f.bits = 24;
    // stored blue, green, red
    f.fileRows = {{3, 2, 1, 6, 5, 4, 9, 8, 7}, {30, 20, 10, 60, 50, 40, 90, 80, 70}};
    return f;
}
// Each row holds its reds, then its greens, then its blues, beginning with the top row, which is
// stored last.
const Bytes kTrueColourPlanar = {10, 40, 70, 20, 50, 80, 30, 60, 90, 1, 4, 7, 2, 5, 8, 3, 6, 9};

}  // namespace vek::test::bmp

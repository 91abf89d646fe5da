/*
 * Builds small Intergraph raster files in memory, byte by byte, so that tests need no sample
 * files. A header is made first, and the pixel data, line records or tile directory are appended
 * in the coding that its data type calls for. The little-endian helpers write in place, so a
 * buffer must be resized before its fields are filled. The fixture list joins these pieces into
 * one file per coding, all 19 pixels wide.
 */
#include "tests/codecs/intergraph/ingr_fixtures.h"

#include "codecs/common/group4.h"

namespace vek::test {

// Keeps just the low 16 bits of the value, which lets the 32-bit version pass its value unmasked.
// The index isn't checked.
void putLe16(Bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void putLe32(Bytes &b, size_t at, uint32_t v) {
    putLe16(b, at, v);
    putLe16(b, at + 2, v >> 16);
}
uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// The upper half is widened before the shift, because a 16-bit value would be promoted to signed
// int and could overflow it.
uint32_t le32(const Bytes &b, size_t at) { return le16(b, at) | (uint32_t(le16(b, at + 2)) << 16); }

Bytes ingrHeader(const IngrLayout &s) {
    // The length field counts 16-bit words after the first four bytes, so 766 words make a header
    // of 1536 bytes.
    Bytes h(size_t(s.wordsToFollow) * 2 + 4, 0);
    if (h.size() < 1024) h.resize(1024);  // the fields live in the first 1024 bytes
    putLe16(h, 0, s.type);
    putLe16(h, 2, s.wordsToFollow);
    putLe16(h, 4, s.dataType);
    putLe32(h, 184, s.x);
    putLe32(h, 188, s.y);
    h[194] = s.orientation;
    h[195] = s.scannable;
    putLe16(h, 532, s.colorTableType);
    putLe32(h, 536, s.colorTableCount);
    // Cuts a short header back to its declared length, losing any field beyond it, such as the
    // colour table fields at 532 and 536.
    h.resize(size_t(s.wordsToFollow) * 2 + 4);
    return h;
}

void addLineRecord(Bytes &file, const std::vector<uint16_t> &runs, uint16_t line, uint16_t pixelOffset) {
    const size_t at = file.size();
    file.resize(at + 8 + 2 * runs.size());
    putLe16(file, at, 0x5900);
    // The count covers the words after itself: line, offset and the runs. Four runs give 6, in a
    // record of 16 bytes.
    putLe16(file, at + 2, uint32_t(runs.size() + 2));
    putLe16(file, at + 4, line);
    putLe16(file, at + 6, pixelOffset);
    for (size_t i = 0; i < runs.size(); ++i) putLe16(file, at + 8 + 2 * i, runs[i]);
}

Bytes group4Lsb(const Bytes &bits, int width, int rows) {
    // Declared before the encoder, so it is destroyed after it.
    codec::LibtiffMessages messages;
    codec::Group4Encoder encoder;
    EXPECT_EQ(encoder.start(width, rows, messages), 0);
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int y = 0; y < rows; ++y) EXPECT_EQ(encoder.add(bits.data() + size_t(y) * rowBytes), 0);
    EXPECT_EQ(encoder.finish(), 0);
    return Bytes(encoder.bytes(), encoder.bytes() + encoder.length());
}

Bytes tiledFile(uint32_t x, uint32_t y, uint32_t tileSize, uint16_t tileType, const std::vector<Bytes> &tiles) {
    Bytes f = ingrHeader({.dataType = 65, .x = x, .y = y});
    const size_t directory = f.size();
    const size_t length = 128 + 12 * tiles.size();
    f.resize(directory + length, 0);
    // Counts the words after the directory's first eight bytes: four tiles make 176 bytes, hence
    // 84.
    putLe32(f, directory + 4, uint32_t((length - 8) / 2));
    putLe16(f, directory + 18, tileType);
    putLe32(f, directory + 120, tileSize);
    for (size_t i = 0; i < tiles.size(); ++i) {
        // An absent tile keeps its entry of zeros and adds no data.
        if (tiles[i].empty()) continue;
        const size_t entry = directory + 128 + 12 * i;
        // Offsets count from the directory, not from the start of the file. The size is read
        // before the tile is appended, so it marks where the tile begins.
        putLe32(f, entry, uint32_t(f.size() - directory));
        putLe32(f, entry + 4, uint32_t(tiles[i].size()));
        putLe32(f, entry + 8, uint32_t(tiles[i].size()));
        f.insert(f.end(), tiles[i].begin(), tiles[i].end());
    }
    return f;
}

Bytes bytesToBits(const Bytes &bytes, int width, int rows) {
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Bytes bits(rowBytes * size_t(rows), 0);
    // The leftmost pixel takes the highest bit. At width 19 a row fills three bytes, and pixel 10
    // becomes 0x20 in the second.
    for (int yy = 0; yy < rows; ++yy)
        for (int xx = 0; xx < width; ++xx)
            if (bytes[size_t(yy) * width + xx]) bits[yy * rowBytes + xx / 8] |= uint8_t(0x80 >> (xx % 8));
    return bits;
}

std::vector<IngrFixture> ingrFixtures() {
    std::vector<IngrFixture> out;
    const int x = 19, y = 6;
    Bytes pixels(size_t(x) * y);
    // The pattern repeats every 7 pixels, which doesn't divide 19, so neighbouring rows differ.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 3) % 7 < 3);
    const Bytes bits = bytesToBits(pixels, x, y);

    Bytes rle = ingrHeader({.dataType = 9, .x = x, .y = y, .scannable = 1});
    for (int r = 0; r < y; ++r) addLineRecord(rle, {uint16_t(r), 3, 2, uint16_t(14 - r)}, uint16_t(r));
    out.push_back({"run-length", IMAGEFILE_INGR_RLE, rle});

    Bytes cot = ingrHeader({.dataType = 2, .x = x, .y = y, .wordsToFollow = 1534, .colorTableType = 2,
                            .colorTableCount = 70});
    // Entries take eight bytes from 1024 on, so the header is lengthened to 3072 bytes to hold all
    // 70.
    for (int i = 0; i < 70; ++i) putLe16(cot, 1024 + 8 * size_t(i), uint32_t(i * 3));
    for (size_t i = 0; i < pixels.size(); ++i) cot.push_back(uint8_t(i * 5));
    out.push_back({"bytes with a colour table", IMAGEFILE_INGR_COT, cot});

    Bytes t29 = ingrHeader({.dataType = 29, .x = x, .y = y});
    // Three literals, 0xF8 (minus 8) for eight repeats of the row number, then eight literals: 19
    // pixels.
    for (int r = 0; r < y; ++r) t29.insert(t29.end(), {3, 1, 2, 3, 0xF8, uint8_t(r), 8, 1, 2, 3, 4, 5, 6, 7, 8});
    out.push_back({"byte run-length", IMAGEFILE_INGR_TYPE29, t29});

    Bytes cit = ingrHeader({.dataType = 24, .x = x, .y = y, .wordsToFollow = 766});
    const Bytes coded = group4Lsb(bits, x, y);
    cit.insert(cit.end(), coded.begin(), coded.end());
    out.push_back({"group 4", IMAGEFILE_INGR_CIT, cit});

    // 19 x 16 in tiles of 12: tiles 12 and 7 wide, 12 and 4 high, one of them absent.
    std::vector<Bytes> g4Tiles, byteTiles;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const int w = column ? x - 12 : 12, h = row ? 4 : 12;
            g4Tiles.push_back(row && column ? Bytes{} : group4Lsb(bytesToBits(Bytes(size_t(w) * h, 1), w, h), w, h));
            byteTiles.push_back(row && !column ? Bytes{} : Bytes(size_t(w) * h, uint8_t(w + h)));
        }
    out.push_back({"group 4 tiles", IMAGEFILE_INGR_TG4, tiledFile(x, 16, 12, 24, g4Tiles)});
    out.push_back({"byte tiles", IMAGEFILE_INGR_RASTER, tiledFile(x, 16, 12, 2, byteTiles)});

    Bytes rgb27 = ingrHeader({.dataType = 27, .x = x, .y = y, .scannable = 1});
    for (int r = 0; r < y; ++r) {
        const size_t at = rgb27.size();
        rgb27.insert(rgb27.end(), {0x00, 0x59, 6, 0, uint8_t(r), 0, 0, 0});
        rgb27.insert(rgb27.end(), {0xEE, uint8_t(r), 0xF6, 9, 0x85, 4, 3, 1, 2, 3, 0xF0, 7});
        // Replaces the 6 written above with the true count: the record is 20 bytes long, so 8
        // words follow the first four bytes.
        putLe16(rgb27, at + 2, uint32_t((rgb27.size() - at - 4) / 2));
    }
    out.push_back({"rgb run-length", IMAGEFILE_INGR_RGB, rgb27});
    Bytes rgb28 = ingrHeader({.dataType = 28, .x = x, .y = y});
    for (size_t i = 0; i < pixels.size() * 3; ++i) rgb28.push_back(uint8_t(i));
    out.push_back({"rgb triplets", IMAGEFILE_INGR_RGB, rgb28});
    return out;
}

}  // namespace vek::test

#include "tests/codecs/intergraph/ingr_fixtures.h"

#include "codecs/common/group4.h"

namespace vek::test {

void putLe16(Bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void putLe32(Bytes &b, size_t at, uint32_t v) {
    putLe16(b, at, v);
    putLe16(b, at + 2, v >> 16);
}
uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t le32(const Bytes &b, size_t at) { return le16(b, at) | (uint32_t(le16(b, at + 2)) << 16); }

Bytes ingrHeader(const IngrSpec &s) {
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
    h.resize(size_t(s.wordsToFollow) * 2 + 4);
    return h;
}

void addLineRecord(Bytes &file, const std::vector<uint16_t> &runs, uint16_t line, uint16_t pixelOffset) {
    const size_t at = file.size();
    file.resize(at + 8 + 2 * runs.size());
    putLe16(file, at, 0x5900);
    putLe16(file, at + 2, uint32_t(runs.size() + 2));
    putLe16(file, at + 4, line);
    putLe16(file, at + 6, pixelOffset);
    for (size_t i = 0; i < runs.size(); ++i) putLe16(file, at + 8 + 2 * i, runs[i]);
}

Bytes group4Lsb(const Bytes &bits, int width, int rows) {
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
    putLe32(f, directory + 4, uint32_t((length - 8) / 2));
    putLe16(f, directory + 18, tileType);
    putLe32(f, directory + 120, tileSize);
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].empty()) continue;
        const size_t entry = directory + 128 + 12 * i;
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
    for (int yy = 0; yy < rows; ++yy)
        for (int xx = 0; xx < width; ++xx)
            if (bytes[size_t(yy) * width + xx]) bits[yy * rowBytes + xx / 8] |= uint8_t(0x80 >> (xx % 8));
    return bits;
}

}  // namespace vek::test

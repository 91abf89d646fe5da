// Intergraph files built byte by byte in the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/read_back.h"
#include "tests/support/test_support.h"

namespace vek::test {

struct IngrLayout {
    uint16_t type = 0x0908;
    uint16_t dataType = 2;
    uint32_t x = 4, y = 3;
    uint16_t wordsToFollow = 510;  // a header of 1024 bytes
    uint8_t orientation = 4;
    uint8_t scannable = 0;
    uint16_t colorTableType = 0;
    uint32_t colorTableCount = 0;
};
// The header alone: words to follow x 2 + 4 bytes.
Bytes ingrHeader(const IngrLayout &layout);
// A data type 9 line record appended to a file.
void addLineRecord(Bytes &file, const std::vector<uint16_t> &runs, uint16_t line, uint16_t pixelOffset = 0);
// A Group 4 stream of packed rows (1 = on), least significant bit first, as CIT files keep it.
Bytes group4Lsb(const Bytes &bits, int width, int rows);
// A tiled file (data type 65): the directory right after a 1024-byte header, then the tiles'
// data; an empty tile is absent (start 0).
Bytes tiledFile(uint32_t x, uint32_t y, uint32_t tileSize, uint16_t tileType, const std::vector<Bytes> &tiles);
// Offset of tile i's entry in a file made by tiledFile.
constexpr size_t tileEntry(size_t i) { return 1024 + 128 + 12 * i; }

// Small files of every data type: run-length, bytes with a colour table, byte run-length, Group 4,
// Group 4 and byte tiles, RGB run-length planes with line headers, RGB triplets.
struct IngrFixture {
    const char *name;
    int type;
    Bytes bytes;
};
std::vector<IngrFixture> ingrFixtures();

// Bytes of one pixel each, 0/1, to packed rows.
Bytes bytesToBits(const Bytes &bytes, int width, int rows);

void putLe16(Bytes &b, size_t at, uint32_t v);
void putLe32(Bytes &b, size_t at, uint32_t v);
uint16_t le16(const Bytes &b, size_t at);
uint32_t le32(const Bytes &b, size_t at);

}  // namespace vek::test

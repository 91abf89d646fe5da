// What the read entry points hand back, as plain bytes for comparisons, and a loop that reads a
// file through every entry point of its type and checks that nothing is handed on failure or
// left allocated.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace vek::test {

// What a map reader handed: status, size, the x * y indices and the palette.
struct MapRead {
    int status = 0;
    ImageSize size{};
    Bytes pixels;
    int count = 0;
    Bytes red, green, blue;
};
MapRead readMapOf(const std::string &path, int type, int packed = 0);
// A bitmap reader's result as packed rows ((x + 7) / 8 bytes each), whether asked for packed or
// run-length rows.
struct BitmapRead {
    int status = 0;
    ImageSize size{};
    Bytes bits;
};
BitmapRead readBitmapOf(const std::string &path, int type, int rle);

// Bitmap rows (1 = set) as one byte per pixel, `one` for set pixels.
Bytes bitsToBytes(const Bytes &bits, int width, int rows, unsigned char one = 1);

// Every reader of a type on one file, and the row-file handle: each gives a status, hands an
// image only with status 0, and leaves nothing allocated once that image is released.
void readEveryWay(const std::string &path, int type, int stop = 0);

}  // namespace vek::test

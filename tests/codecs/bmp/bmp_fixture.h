// BMP files built byte by byte for the tests, and the codec's readers wrapped to return values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::bmp {

struct Fixture {
    int32_t width = 0;
    int32_t storedHeight = 0;  // negative: rows stored top row first
    uint16_t bits = 8;
    uint32_t infoSize = 40;
    uint32_t compression = 0;
    std::vector<std::array<unsigned char, 3>> palette;  // (red, green, blue) entries, in file order
    std::vector<Bytes> fileRows;                        // unpadded stored rows, in file order
    bool imageSizeZero = false;                         // leave the image size field 0
    uint32_t gapAfterPalette = 0;                       // extra bytes before the pixel data
};

Bytes makeBmp(const Fixture &f);

struct MapRead {
    int status = 0;
    bool imageNull = false;
    ImageSize size{-1, -1};
    int count = -1;
    std::array<unsigned char, 256> red{}, green{}, blue{};
    Bytes pixels;  // x*y indices, top row first (pack-byte rows decoded)
};
MapRead readMap(const std::string &path, int packed);

struct RgbRead {
    int status = 0;
    bool imageNull = false;
    ImageSize size{-1, -1};
    Bytes rgb;  // row-planar
};
RgbRead readRgb(const std::string &path);

// Expands one pack-byte row (the test's own decoder, independent of the library's).
Bytes unpackByteRow(const unsigned char *coded, size_t width);

}  // namespace vek::test::bmp

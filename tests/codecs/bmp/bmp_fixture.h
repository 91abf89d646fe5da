// BMP files built byte by byte for the tests, and the codec's readers through the kit's helpers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/bmp/bmp.h"
#include "tests/support/codec_kit.h"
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

// Palette entries i = (3i + 1, 5i + 2, 255 - i).
std::vector<std::array<unsigned char, 3>> rampPalette(int entries);
// A 5x3 picture of 4-bit indices; file rows bottom first, padding bits of the last byte set.
Fixture fourBitFixture();
extern const Bytes kFourBitTopFirst;
// A 3x2 true-colour picture: pixels (red, green, blue), file rows bottom first.
Fixture trueColourFixture();
extern const Bytes kTrueColourPlanar;

// The codec's map and RGB readers (the image copied out and released).
using MapRead = kit::Image;
using RgbRead = kit::Image;
inline MapRead readMap(const std::string &path, int packed) {
    return kit::readMap(vek::bmp::codec, IMAGEFILE_BMP, path, packed);
}
inline RgbRead readRgb(const std::string &path) { return kit::readRgb(vek::bmp::codec, IMAGEFILE_BMP, path); }
using kit::unpackByteRow;

}  // namespace vek::test::bmp

// PCX files built byte by byte for the tests.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codecs/pcx/pcx.h"
#include "tests/support/map_read.h"
#include "tests/support/test_support.h"

namespace vek::test::pcx {

struct Fixture {
    int version = 5;
    int bits = 8;
    int planes = 1;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int bytesPerPlaneRow = 0;
    Bytes headerPalette;  // up to 48 bytes at offset 16
    Bytes data;           // the coded plane rows
    Bytes trailer;        // appended as it stands
};

inline Bytes makePcx(const Fixture &f) {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = uint8_t(f.version);
    b[2] = 1;
    b[3] = uint8_t(f.bits);
    auto le16 = [&b](size_t at, int v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    le16(4, f.xMin);
    le16(6, f.yMin);
    le16(8, f.xMax);
    le16(10, f.yMax);
    std::copy_n(f.headerPalette.begin(), std::min<size_t>(f.headerPalette.size(), 48), b.begin() + 16);
    b[65] = uint8_t(f.planes);
    le16(66, f.bytesPerPlaneRow);
    le16(68, 1);
    b.insert(b.end(), f.data.begin(), f.data.end());
    b.insert(b.end(), f.trailer.begin(), f.trailer.end());
    return b;
}

// The 256-colour trailer: the marker 12 and 256 entries, entry i = (i, 255 - i, i / 2) unless
// marker says otherwise.
inline Bytes rampTrailer(int marker = 12) {
    Bytes t{uint8_t(marker)};
    for (int i = 0; i < 256; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return t;
}

inline MapRead readPcx(const std::string &path, int packed = 0, int stop = 0) {
    return readMapWith(vek::pcx::readMap, path, packed, stop);
}

}  // namespace vek::test::pcx

// Sun Raster files built byte by byte for the tests.
#pragma once

#include <cstdint>
#include <optional>

#include "codecs/sunraster/sunraster.h"
#include "tests/support/map_read.h"
#include "tests/support/test_support.h"

namespace vek::test::sunraster {

struct Fixture {
    uint32_t magic = 0x59A66A95;
    uint32_t width = 0, height = 0, depth = 8;
    uint32_t type = 1;                   // 2: run-length coded
    Bytes map{};                         // the red table, the green table, the blue table
    std::optional<uint32_t> mapLength{}; // the map's size when not given
    Bytes data{};                        // the rows as stored
};

inline Bytes makeSun(const Fixture &f) {
    Bytes b;
    auto be32 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    be32(f.magic);
    be32(f.width);
    be32(f.height);
    be32(f.depth);
    be32(uint32_t(f.data.size()));
    be32(f.type);
    be32(f.map.empty() ? 0 : 1);
    be32(f.mapLength.value_or(uint32_t(f.map.size())));
    b.insert(b.end(), f.map.begin(), f.map.end());
    b.insert(b.end(), f.data.begin(), f.data.end());
    return b;
}

// A map of n entries: red i, green 100 + i, blue 255 - i.
inline Bytes rampMap(int n) {
    Bytes m;
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < n; ++i) m.push_back(uint8_t(t == 0 ? i : t == 1 ? 100 + i : 255 - i));
    return m;
}

inline MapRead readSun(const std::string &path, int packed = 0, int stop = 0) {
    return readMapWith(vek::sunraster::readMap, path, packed, stop);
}

}  // namespace vek::test::sunraster

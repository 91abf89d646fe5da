// A map reader's result as plain values, for the tests of palette codecs: the palette and the
// picture's indices, pack-byte rows expanded by the tests' own decoder (independent of the
// library's), so that plain and packed output can be compared with each other and with peers.
#pragma once

#include <array>
#include <string>

#include "core/codec.h"
#include "tests/support/codec_calls.h"
#include "tests/support/codec_kit.h"
#include "tests/support/test_support.h"

namespace vek::test {

// One pack-byte row expanded by the kit's decoder; a null row (an absent row) is all 0.
inline Bytes unpackByteRowForTest(const unsigned char *coded, size_t width) {
    return coded ? kit::unpackByteRow(coded, width) : Bytes(width, 0);
}

struct MapRead {
    int status = 0;
    bool imageNull = true;
    ImageSize size{-1, -1};
    int count = -1;
    std::array<unsigned char, 256> red{}, green{}, blue{};
    Bytes pixels;  // x * y indices, top row first

    // Each pixel's palette colour, as pixel-interleaved RGB (the peers' form).
    Bytes colours() const {
        Bytes out;
        for (unsigned char i : pixels) out.insert(out.end(), {red[i], green[i], blue[i]});
        return out;
    }
};

// Calls a codec's map reader and takes over what it hands (also after a stop).
inline MapRead readMapWith(Reader reader, const std::string &path, int packed, int stop = 0) {
    MapRead m;
    void *image = nullptr;
    m.status = callMap(reader, &image, &m.size, m.red.data(), m.green.data(), m.blue.data(), &m.count, path.c_str(),
                       -1, packed, stop);
    m.imageNull = image == nullptr;
    if (!image) return m;
    const size_t x = size_t(m.size.x), y = size_t(m.size.y);
    if (packed) {
        auto **rows = static_cast<unsigned char **>(image);
        for (size_t i = 0; i < y; ++i) {
            Bytes row = unpackByteRowForTest(rows[i], x);
            m.pixels.insert(m.pixels.end(), row.begin(), row.end());
        }
    } else {
        auto *map = static_cast<unsigned char *>(image);
        m.pixels.assign(map, map + x * y);
    }
    vekImage_freeImage(image, &m.size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
    return m;
}

}  // namespace vek::test

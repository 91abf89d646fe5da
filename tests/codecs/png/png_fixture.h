// PNG files built in the tests with libspng's encoder: any colour type, depth, tRNS, interlace
// and ancillary chunk, from samples given as numbers.
#pragma once

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::png {

struct PngFixture {
    uint32_t width = 1, height = 1;
    uint8_t colorType = SPNG_COLOR_TYPE_GRAYSCALE;
    uint8_t depth = 8;
    bool interlace = false;
    std::vector<uint32_t> samples{};  // row by row, every channel of every pixel
    std::vector<std::array<uint8_t, 4>> palette{};  // red, green, blue, alpha (alpha 255: no tRNS entry)
    std::optional<std::array<uint16_t, 3>> key{};  // tRNS colour (grey: the first)
    std::function<void(spng_ctx *)> chunks{};       // sets more chunks before the image
};

inline int channelsOf(uint8_t colorType) {
    switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

// The samples as libspng's SPNG_FMT_PNG rows: packed below 8 bits, host order at 16.
inline Bytes rawImage(const PngFixture &s) {
    const size_t perRow = size_t(s.width) * size_t(channelsOf(s.colorType));
    const size_t rowBytes = (perRow * s.depth + 7) / 8;
    Bytes raw(rowBytes * s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (size_t i = 0; i < perRow; ++i) {
            const uint32_t v = s.samples.at(y * perRow + i);
            unsigned char *row = raw.data() + y * rowBytes;
            if (s.depth == 16) {
                const uint16_t w = uint16_t(v);
                std::memcpy(row + 2 * i, &w, 2);
            } else if (s.depth == 8) {
                row[i] = uint8_t(v);
            } else {
                const size_t bit = i * s.depth;
                row[bit >> 3] |= uint8_t(v << (8 - s.depth - (bit & 7)));
            }
        }
    return raw;
}

inline Bytes makePng(const PngFixture &s) {
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{s.width, s.height, s.depth, s.colorType, 0, 0, uint8_t(s.interlace ? 1 : 0)};
    spng_set_ihdr(ctx, &ihdr);
    if (!s.palette.empty()) {
        spng_plte plte{};
        spng_trns trns{};
        plte.n_entries = uint32_t(s.palette.size());
        for (size_t i = 0; i < s.palette.size(); ++i) {
            plte.entries[i] = {s.palette[i][0], s.palette[i][1], s.palette[i][2], 255};
            trns.type3_alpha[i] = s.palette[i][3];
            if (s.palette[i][3] != 255) trns.n_type3_entries = uint32_t(i + 1);
        }
        spng_set_plte(ctx, &plte);
        if (trns.n_type3_entries) spng_set_trns(ctx, &trns);
    }
    if (s.key) {
        spng_trns trns{};
        trns.gray = (*s.key)[0];
        trns.red = (*s.key)[0], trns.green = (*s.key)[1], trns.blue = (*s.key)[2];
        spng_set_trns(ctx, &trns);
    }
    if (s.chunks) s.chunks(ctx);
    Bytes raw = rawImage(s);
    int error = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(error, 0) << spng_strerror(error);
    size_t size = 0;
    void *png = spng_get_png_buffer(ctx, &size, &error);
    Bytes out(static_cast<unsigned char *>(png), static_cast<unsigned char *>(png) + (png ? size : 0));
    std::free(png);
    spng_ctx_free(ctx);
    return out;
}

// The CRC of a chunk's type and data.
inline uint32_t chunkCrc(const unsigned char *p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

// A whole chunk: length, type, data, CRC.
inline Bytes chunk(const char type[5], const Bytes &data) {
    Bytes b = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8), uint8_t(data.size())};
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(type[i]));
    b.insert(b.end(), data.begin(), data.end());
    const uint32_t crc = chunkCrc(b.data() + 4, b.size() - 4);
    b.insert(b.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    return b;
}

// A chunk put before IEND (the last 12 bytes), where writers put text and EXIF after the image.
inline Bytes withTrailingChunk(Bytes png, const Bytes &chunkBytes) {
    png.insert(png.end() - 12, chunkBytes.begin(), chunkBytes.end());
    return png;
}

// The header's CRC made right again after a test changed its fields.
inline void fixHeaderCrc(Bytes &png) {
    const uint32_t crc = chunkCrc(png.data() + 12, 17);
    const unsigned char b[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(png.data() + 29, b, 4);
}

}  // namespace vek::test::png

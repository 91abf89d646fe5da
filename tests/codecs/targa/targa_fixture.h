// Targa files built as bytes in the tests, and what the library makes of them.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::targa {

using Rgb = std::array<unsigned char, 3>;

struct Header {
    int imageType = 2;
    int width = 1, height = 1;
    int depth = 24;
    int descriptor = 0x20;  // origin upper left
    int idLength = 0;
    int colourMapType = 0, mapLength = 0, mapEntryBits = 0;
};

// The 18 header bytes, the identification field (bytes 'i') and the colour map (zero bytes).
inline Bytes headerBytes(const Header &h) {
    Bytes b = {uint8_t(h.idLength), uint8_t(h.colourMapType), uint8_t(h.imageType), 0, 0,
               uint8_t(h.mapLength), uint8_t(h.mapLength >> 8), uint8_t(h.mapEntryBits), 0, 0, 0, 0,
               uint8_t(h.width), uint8_t(h.width >> 8), uint8_t(h.height), uint8_t(h.height >> 8),
               uint8_t(h.depth), uint8_t(h.descriptor)};
    b.insert(b.end(), size_t(h.idLength), 'i');
    b.insert(b.end(), (size_t(h.mapLength) * size_t(h.mapEntryBits) + 7) / 8, 0);
    return b;
}

inline void append(Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); }
inline Bytes bgr(const Rgb &c) { return {c[2], c[1], c[0]}; }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) append(out, p);
    return out;
}

// Run-length packets of 24-bit pixels: n copies of one pixel, or the pixels as they are.
inline Bytes runPacket(int n, const Rgb &c) {
    Bytes b = {uint8_t(0x80 | (n - 1))};
    append(b, bgr(c));
    return b;
}

inline Bytes rawPacket(const std::vector<Rgb> &pixels) {
    Bytes b = {uint8_t(pixels.size() - 1)};
    for (const Rgb &p : pixels) append(b, bgr(p));
    return b;
}

// Row-planar RGB of pixels listed row by row.
inline Bytes planar(const std::vector<std::vector<Rgb>> &rows) {
    Bytes out;
    for (const auto &row : rows)
        for (int c = 0; c < 3; ++c)
            for (const Rgb &p : row) out.push_back(p[c]);
    return out;
}

struct Read {
    int status = -1;
    ImageSize size{};
    Bytes rgb;  // row-planar, top row first
};

inline Read readRgb(const std::string &path) {
    Read r;
    unsigned char *image = nullptr;
    r.status = imageRUX_readFileToRGB(&image, &r.size, path.c_str(), IMAGEFILE_TARGA, nullptr, 0);
    if (image) {
        if (r.status == 0) r.rgb.assign(image, image + size_t(r.size.x) * size_t(r.size.y) * 3);
        ruxSystem_vekFree(image);
    }
    return r;
}

}  // namespace vek::test::targa

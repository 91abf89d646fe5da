// Four-component JPEG files as libjpeg writes them (CMYK, YCCK, with or without Adobe's marker,
// progressive), for the JPEG tests.
#pragma once

#include <array>
#include <cstdlib>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "tests/support/test_support.h"

namespace vek::test::jpeg {

constexpr int kSeparatedWidth = 37, kSeparatedHeight = 29;  // partial MCUs in both directions

// Ink of pixel (x, y), 0..255 per channel: four smooth ramps and a hard edge.
inline std::array<int, 4> ink(int x, int y) {
    return {255 * x / (kSeparatedWidth - 1), 255 * y / (kSeparatedHeight - 1), (x + y) % 2 ? 200 : 30,
            x > kSeparatedWidth / 2 ? 90 : 0};
}

// The file libjpeg writes from the ink above, stored inverted as Adobe's programs store it
// (255 = no ink), in the colour space given.
inline Bytes separatedJpeg(J_COLOR_SPACE space, bool adobeMarker, bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kSeparatedWidth;
    c.image_height = kSeparatedHeight;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, space);
    c.write_Adobe_marker = adobeMarker;
    jpeg_set_quality(&c, 92, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(kSeparatedWidth) * 4);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < kSeparatedWidth; ++x)
            for (int k = 0; k < 4; ++k)
                row[size_t(4 * x + k)] = JSAMPLE(255 - ink(x, int(c.next_scanline))[size_t(k)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&c);
    return out;
}

struct SeparatedKind {
    const char *name;
    J_COLOR_SPACE space;
    bool adobe, progressive;
};
inline constexpr SeparatedKind kSeparatedKinds[] = {
    {"CMYK", JCS_CMYK, true, false},
    {"YCCK", JCS_YCCK, true, false},
    {"CMYK without Adobe's marker", JCS_CMYK, false, false},
    {"progressive YCCK", JCS_YCCK, true, true},
};

}  // namespace vek::test::jpeg

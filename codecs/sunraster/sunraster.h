// Sun Raster: palette images of 1, 2, 4 or 8 bits per pixel, plain or run-length coded, rows
// padded to an even length. The codec's operations, in the shapes of core/codec.h (the type and
// quality arguments are not used). Sun Raster has no content probe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "vekimage/types.h"

namespace vek::sunraster {

extern const Codec codec;
extern const FormatList formats;  // type 10

constexpr uint32_t kMagic = 0x59A66A95;
constexpr size_t kHeaderBytes = 32;
constexpr uint32_t kTypePlain = 1;
constexpr uint32_t kTypeRunLength = 2;
constexpr uint32_t kMapRgb = 1;  // separate red, green and blue tables
// The escape byte of run-length data: 0x80 0 is the byte 0x80, 0x80 n v is n + 1 bytes v.
constexpr int kEscape = 0x80;

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t type = 0;
    uint32_t mapLength = 0;  // bytes of the three tables together

    // Bytes of a row's pixels, and of the row with the pad byte that makes its length even.
    uint64_t dataBytes() const { return (uint64_t(width) * depth + 7) / 8; }
    uint64_t rowBytes() const { return dataBytes() + (dataBytes() & 1); }
};

// Reads the 32-byte header: IMAGE_ERR_BAD_FORMAT for a wrong magic number, a depth other than 1,
// 2, 4 or 8 (true colour among them) or a size without pixels or beyond 32-bit signed values.
int readHeader(File &in, Header &h);

// readInfo: size and colour mode (depth 1: COLORMODE_MONOCHROME, 2 and 4: COLORMODE_16COLOR, 8:
// COLORMODE_256COLOR). readMap: the picture as x*y palette indices or pack-byte rows, with
// 2^depth palette entries; a stop ends the rows and returns 1, and the rows made so far are
// handed over.
ReadFunction readInfo, readMap;
// writeMap: a map image or pack-byte rows in COLORMODE_256COLOR, as a plain 8-bit file with its
// colour map. writeRgb: row-planar RGB reduced to 256 optimised colours and dithered
// (COLORMODE_256COLOR), or the 256 grey levels (COLORMODE_GREYSCALE).
WriteFunction writeMap, writeRgb;

}  // namespace vek::sunraster

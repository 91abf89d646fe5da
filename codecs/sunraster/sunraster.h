// Sun Raster: palette images of 1, 2, 4 or 8 bits per pixel and true colour of 24 or 32 (a pad or
// alpha byte first), blue, green, red or (type 3) red, green, blue; plain or run-length coded,
// rows padded to an even length. The codec's operations, in the shapes of core/codec.h (the type
// and quality arguments are not used).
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
constexpr uint32_t kTypeRgb = 3;  // plain, true colour in red, green, blue order
constexpr uint32_t kMapRgb = 1;  // separate red, green and blue tables
// The escape byte of run-length data: 0x80 0 is the byte 0x80, 0x80 n v is n + 1 bytes v.
constexpr int kEscape = 0x80;

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t type = 0;
    uint32_t mapLength = 0;  // bytes of the three tables together

    bool trueColour() const { return depth == 24 || depth == 32; }
    // Bytes of a row's pixels, and of the row with the pad byte that makes its length even.
    uint64_t dataBytes() const { return (uint64_t(width) * depth + 7) / 8; }
    uint64_t rowBytes() const { return dataBytes() + (dataBytes() & 1); }
};

// Reads the 32-byte header: IMAGE_ERR_BAD_FORMAT for a wrong magic number, a depth other than 1,
// 2, 4, 8, 24 or 32 or a size without pixels or beyond 32-bit signed values.
int readHeader(File &in, Header &h);

// readInfo: size and colour mode (depth 1: COLORMODE_MONOCHROME, 2 and 4: COLORMODE_16COLOR, 8:
// COLORMODE_256COLOR, 24 and 32: COLORMODE_RGB). readMap: a palette picture as x*y palette indices
// or pack-byte rows, with 2^depth palette entries; a stop ends the rows and returns 1, and the
// rows made so far are handed over. readRgb: a true-colour picture as row-planar RGB (a stop
// returns 1 and, as from every true-colour reader, hands nothing).
ReadFunction readInfo, readMap, readRgb;
// RGB as 24-bit pixels, blue, green, red; plain, or run-length coded for VEK_COMPRESSION_RLE.
int writePicture(const PictureWrite &request, const VekPicture &picture);
// Run-length codes n bytes (2 n bytes of out always suffice): runs of 3 to 256 equal bytes, and
// of 2 escape bytes, as the escape, the count less one and the byte; a single escape byte as the
// escape and 0. Returns the coded length.
size_t encodeRun(unsigned char *out, const unsigned char *in, size_t n);
// writeMap: a map image or pack-byte rows in COLORMODE_256COLOR, as a plain 8-bit file with its
// colour map. writeRgb: row-planar RGB reduced to 256 optimised colours and dithered
// (COLORMODE_256COLOR), or the 256 grey levels (COLORMODE_GREYSCALE).
WriteFunction writeMap, writeRgb;

}  // namespace vek::sunraster

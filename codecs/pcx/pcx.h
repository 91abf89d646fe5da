// PCX: palette images run-length coded plane row by plane row, as four 1-bit planes (16 colours)
// or one 8-bit plane (256 colours, the palette in a trailer), and true colour as three 8-bit
// planes (red, green, blue; a fourth is skipped). The codec's operations, in the shapes of
// core/codec.h (the type and quality arguments are not used).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "vekimage/types.h"

namespace vek::pcx {

extern const Codec codec;
extern const FormatList formats;  // type 5

constexpr size_t kHeaderBytes = 128;
// The trailer of 256-colour files: the byte 12, then 256 entries of red, green, blue.
constexpr int kPaletteMarker = 12;
constexpr size_t kTrailerBytes = 1 + 3 * 256;

struct Header {
    int version = 0;
    int bitsPerPixel = 0;
    int planes = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerPlaneRow = 0;
    unsigned char palette[48] = {};  // 16 entries of red, green, blue

    // Three or four planes of 8 bits: red, green, blue (and a fourth the readers skip).
    bool trueColour() const { return bitsPerPixel == 8 && (planes == 3 || planes == 4); }
    // Bits of a pixel: of its palette index, one bit from each of several planes or the bits of
    // one; of true colour, those of every plane.
    int depth() const { return bitsPerPixel == 1 || trueColour() ? bitsPerPixel * planes : bitsPerPixel; }
};

// Reads the 128-byte header and checks that it describes a picture the readers decode: one bit
// in 1 to 8 planes, 1, 2, 4 or 8 bits in one plane, or 8 bits in three or four planes
// (IMAGE_ERR_BAD_FORMAT otherwise, so that no palette of more than 256 entries can arise), and a
// size of at least one pixel.
int readHeader(File &in, Header &h);

// readInfo: size and colour mode (COLORMODE_RGB for true colour, COLORMODE_256COLOR for more
// than 16 colours, else COLORMODE_16COLOR). readMap: a palette picture as x*y palette indices or
// pack-byte rows, with 2^depth palette entries; a stop ends the rows, and the picture made so far
// is handed over with the stop answer. readRgb: a true-colour picture as row-planar RGB (after a
// stop nothing is handed, as from every true-colour reader).
ReadFunction readInfo, readMap, readRgb;
// A true-colour picture (RGB) as three run-length coded 8-bit planes, version 5.
int writePicture(const PictureWrite &request, const VekPicture &picture);
// writeMap: a map image or pack-byte rows in COLORMODE_16COLOR (4 planes) or COLORMODE_256COLOR
// (8 bits). writeRgb: row-planar RGB reduced to 16 or 256 optimised colours and dithered, or the
// 256 grey levels.
WriteFunction writeMap, writeRgb;

// Codes one plane row of n bytes into out (2 * n bytes always suffice); returns the coded length.
size_t encodeRow(unsigned char *out, const unsigned char *in, size_t n);

}  // namespace vek::pcx

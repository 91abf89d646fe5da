// WordPerfect graphics (version 1.0), written only: one palette bitmap of 4 or 8 bits a pixel in
// a file of records (file header, start, colour map, bitmap, end), rows coded one by one with the
// format's byte-run code. Fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "core/image.h"
#include "vekimage/types.h"

namespace vek::wpg {

extern const Codec codec;
extern const FormatList formats;  // type 8

// The bitmap record's size fields are 16 bits wide.
constexpr int32_t kMaxSide = 0xFFFF;

// The file header, the start record (picture size in 1/1200 inch at 76 pixels an inch) and the
// colour map record of `colours` (16 or 256) entries, those from palette.count on written as
// black. False when the write failed.
bool wpg_writeHeader(File &out, const ImageSize &size, int colours, const PaletteView &palette);

// Codes one row of n bytes into out, which holds 2 * n bytes (the code's worst case); returns the
// coded length. Runs: 0x80 | i, then the byte, for i copies (i up to 127, the run's last byte
// left to the next code); literals: k (up to 127), then the k bytes.
size_t encodeRow(unsigned char *out, const unsigned char *row, size_t n);
// Codes one row through `codes` (2 * n bytes) into the file; the bytes written, or -1 when the
// write failed.
long wpg_encodeRow(File &out, const unsigned char *row, size_t n, unsigned char *codes);

// A map image (packed = 0) or pack-byte rows in COLORMODE_16COLOR (4 bits) or COLORMODE_256COLOR
// (8 bits); progress polling. Row-planar RGB reduced to 16 or 256 optimised colours and dithered,
// or to the 256-entry grey ramp (COLORMODE_GREYSCALE); plain polling. Other modes, and pictures
// wider or taller than 65535, are IMAGE_ERR_BAD_ARG. A stopped writer still finishes a
// well-formed file with the rows written so far and returns the stop function's answer; a failed
// write is IMAGE_ERROR.
WriteFunction wpg_createFileFromMap, wpg_createFileFromRGB;

}  // namespace vek::wpg

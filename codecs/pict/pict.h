// PICT version 2, written only: 32-bit direct-colour pictures row by row through the row-file
// handle, and indexed pictures (one 8-bit pixel map with its colour table) from map images and
// from true colour reduced to a palette or to grey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "vekimage/types.h"

namespace vek::pict {

extern const Codec codec;
extern const RowBackEnd rowBackEnd;
extern const FormatList formats;  // type 4

// Row back end (writing only).
int pict_createRowFile(ImageFile *file, const char *name);
int pict_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
int pict_closeRowFile(ImageFile *file);

// Map writer: modes 16 and 256 colours. RGB writer: mode 1 direct colour through the row back
// end, modes 2 and 3 an optimised palette, mode 4 the grey ramp.
WriteFunction pict_createFileFromMap, pict_createFileFromRGB;

// ---- The format's pieces shared by both writers (pict_format.cpp).

// The 566 bytes from the file preamble to the clip region.
constexpr size_t kHeadBytes = 566;
void putHead(ByteWriter &out, int32_t width, int32_t height);
// A rectangle 0, 0, bottom, right.
void putRect(ByteWriter &out, int32_t height, int32_t width);

// PackBits: runs of 3 to 128 equal bytes become repeat packets, everything else literal packets
// of at most 127 bytes. Returns the coded length, at most packBitsBound(count).
size_t packBits(unsigned char *out, const unsigned char *in, size_t count);
constexpr size_t packBitsBound(size_t count) { return count + count / 127 + 2; }

// Rows whose rowBytes is below 8 are stored unpacked, without a byte count.
constexpr bool rowsPacked(uint32_t rowBytes) { return rowBytes >= 8; }
// A packed row: its byte count (2 bytes when rowBytes exceeds 250, else 1) and the PackBits
// coding of each plane of `length` bytes in turn. Returns the row's whole length; out needs
// 2 + planes * packBitsBound(length) bytes.
size_t packRow(unsigned char *out, uint32_t rowBytes, std::initializer_list<const unsigned char *> planes,
               size_t length);

// Pads the picture to an even length, writes the end-of-picture opcode and closes the file.
bool finishPicture(File &file);

}  // namespace vek::pict

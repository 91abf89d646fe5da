// Targa through the row-file handle: uncompressed and run-length files read row by row (true
// colour of 15, 16, 24 and 32 bits a pixel, 8-bit indices into a colour map, 8-bit grey),
// run-length 24-bit files written bottom row first; and pictures read in their natural form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

namespace vek::targa {

extern const RowBackEnd rowBackEnd;
extern const Codec codec;         // the picture reader
extern const FormatList formats;  // type 2

constexpr size_t kHeaderBytes = 18;

// Row back end.
int targa_openRowFile(ImageFile *file, const char *name);
int targa_createRowFile(ImageFile *file, const char *name);
int targa_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int targa_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
int targa_closeRowFile(ImageFile *file);

// A picture in its natural form: indexed (colour-mapped files), grey, RGB, or RGBA (32-bit
// pixels with 8 attribute bits), top row first whatever the file's origin.
int readPicture(const PictureRead &request, PictureOwner &out);

// The packets of one row of `width` pixels as the writer codes them (blue, green, red a pixel);
// out needs 4 * width bytes. Returns the coded length.
size_t encodeRow(unsigned char *out, const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                 int32_t width);

}  // namespace vek::targa

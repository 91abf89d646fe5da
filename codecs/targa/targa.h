// Targa through the row-file handle: uncompressed and run-length true-colour files read row by
// row (15, 16, 24 and 32 bits a pixel), run-length 24-bit files written bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

namespace vek::targa {

extern const RowBackEnd rowBackEnd;
extern const FormatList formats;  // type 2

constexpr size_t kHeaderBytes = 18;

// Row back end.
int targa_openRowFile(ImageFile *file, const char *name);
int targa_createRowFile(ImageFile *file, const char *name);
int targa_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int targa_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
int targa_closeRowFile(ImageFile *file);

// The packets of one row of `width` pixels as the writer codes them (blue, green, red a pixel);
// out needs 4 * width bytes. Returns the coded length.
size_t encodeRow(unsigned char *out, const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                 int32_t width);

}  // namespace vek::targa

// What a format codec offers the format layer (io/). Each codec folder defines one Codec (and,
// for row-oriented formats, one RowBackEnd) and declares it in its own header; io/'s route table
// sends type codes to these entries, and the registry asks the probes. A null entry means the
// codec has no such operation. Extra arguments a particular format needs (the
// TIFF compressed flag, the FLC flag, the JPEG quality) come from the type code and the quality
// argument, so one signature serves every codec.
#pragma once

#include "core/image_file.h"
#include "vekimage/types.h"

namespace vek {

// (size or null, mode or null, origin or null, file name, type) -> status. Readers that know no
// origin leave it untouched.
using InfoReader = int (*)(ImageSize *size, int *mode, int *origin, const char *name, int type);
// Map reader: x*y index bytes (packed = 0) or a pack-byte row array (packed != 0), the palette in
// the three 256-byte arrays and its entry count. A reader that may deliver true colour instead
// (JPEG) writes count 0 and hands x*y*3 bytes of row-planar RGB.
using MapReader = int (*)(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                          unsigned char *blue, int *count, const char *name, int type, int packed, int stop);
using RgbReader = int (*)(unsigned char **image, ImageSize *size, const char *name, int type, int stop);
// Bitmap (rle = 0) or run-length bitmap row array (rle != 0).
using BitmapReader = int (*)(void **image, ImageSize *size, int rle, const char *name, int type, int stop);
// (file name, type) -> 0 when the file holds that type.
using Probe = int (*)(const char *name, int type);

using RgbWriter = int (*)(const char *name, int type, const unsigned char *image, const ImageSize *size,
                          int mode, int quality, int stop);
using MapWriter = int (*)(const char *name, int type, const void *image, const unsigned char *red,
                          const unsigned char *green, const unsigned char *blue, int count,
                          const ImageSize *size, int mode, int packed, int stop);
using BitmapWriter = int (*)(const char *name, int type, const void *image, int rle, const ImageSize *size,
                             int stop);

struct Codec {
    const char *name;
    InfoReader info = nullptr;
    MapReader readMap = nullptr;
    RgbReader readRgb = nullptr;
    BitmapReader readBitmap = nullptr;
    Probe probe = nullptr;
    RgbWriter writeRgb = nullptr;
    MapWriter writeMap = nullptr;
    BitmapWriter writeBitmap = nullptr;
};

}  // namespace vek

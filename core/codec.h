// What a format codec offers the format layer (io/). Each codec folder defines one Codec (and,
// for row-oriented formats, one RowBackEnd) and declares it in its own header; io/'s route table
// sends type codes to these entries, and the registry asks the probes. A null entry means the
// codec has no such operation. Extra arguments a particular format needs (the
// TIFF compressed flag, the FLC flag, the JPEG quality) come from the type code and the quality
// argument, so one signature serves every codec.
#pragma once

#include "core/file.h"
#include "core/image_file.h"
#include "core/picture.h"
#include "core/stop.h"
#include "vekimage/types.h"

namespace vek {

// ---- The picture API's entries (vekimage/picture.h). A codec that has them reads and writes
// pictures in their natural form; the dispatch serves the other codecs through their map, RGB and
// bitmap entries, and serves the plug-in entry points of a picture-only codec through these.

// What a picture read asks for. A reader honours source, type, index, headerOnly and the stop;
// layout and the target size are hints (the dispatch converts and resizes whatever it gets).
struct PictureRead {
    Source source;
    int type = -1;
    int index = 0;                 // page or frame
    int layout = VEK_LAYOUT_AS_FILE;
    bool headerOnly = false;       // size, layout, metadata, count; no pixels
    int32_t targetWidth = 0;       // shrink on load: a reduced scale that still holds this size
    int32_t targetHeight = 0;
    int threads = 1;
    StopPoll stop;
};
// 0 with a picture in `out` (a stop: IMAGE_ERR_ABORTED, nothing in `out`).
using PictureReader = int (*)(const PictureRead &request, PictureOwner &out);

// What a picture write asks for: the options are resolved (never null), and the picture's layout
// is one the codec's `pictureLayouts` names.
struct PictureWrite {
    const char *path = nullptr;
    int type = -1;
    const VekWriteOptions *options = nullptr;
    StopPoll stop;
};
using PictureWriter = int (*)(const PictureWrite &request, const VekPicture &picture);
using AnimationWriter = int (*)(const PictureWrite &request, const VekPicture *const *frames, int32_t count);

// A bit per VEK_LAYOUT_* code.
constexpr uint32_t layoutBit(int layout) { return uint32_t(1) << layout; }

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
// (file or memory, type) -> 0 when the bytes hold that type.
using Probe = int (*)(const Source &source, int type);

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
    // The picture API's entries (optional).
    PictureReader readPicture = nullptr;
    PictureWriter writePicture = nullptr;
    AnimationWriter writeAnimation = nullptr;
    uint32_t pictureLayouts = 0;   // layouts writePicture takes (layoutBit)
};

}  // namespace vek

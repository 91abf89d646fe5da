// Conversions of pictures between layouts (the picture API's vekPicture_convert, and every read or
// write that needs another layout than it has).
#pragma once

#include "core/picture.h"
#include "core/stop.h"

namespace vek {

struct ConvertSettings {
    bool dither = true;                  // reductions: error diffusion, else the nearest colour
    int colors = 0;                      // most entries of an indexed result; 0 for 256
    VekColor background{255, 255, 255, 255};  // alpha is flattened on it for layouts without alpha
    int threads = 1;                     // workers (the caller's thread included); 1 for none
    StopPoll stop;
};

// A new picture of `in` in `layout`, with in's metadata. Exact where the colours fit (an indexed
// result of a picture of at most `colors` distinct colours has exactly those colours; grey from
// grey-valued colours keeps them); otherwise reduced through the median-cut palette and, with
// `dither`, error diffusion. IMAGE_ERR_BAD_ARG for an unknown layout, IMAGE_ERR_NO_MEMORY,
// IMAGE_ERR_ABORTED after a stop; nothing in `out` on failure.
int convertPicture(const VekPicture &in, int layout, const ConvertSettings &settings, PictureOwner &out);

}  // namespace vek

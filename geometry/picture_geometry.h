// Geometry on pictures (the picture API's resize, rotate, flip, flop, crop and autoOrient): each
// makes a new picture with the input's metadata and palette and leaves the input as it is.
// IMAGE_ERR_BAD_ARG for a picture without pixels or with an impossible size, layout or stride,
// IMAGE_ERR_NO_MEMORY, IMAGE_ERR_ABORTED after a stop (polled on the caller's thread between
// bands of rows); nothing in `out` on failure.
#pragma once

#include <cstdint>

#include "core/picture.h"
#include "core/stop.h"

namespace vek {

struct GeometrySettings {
    int filter = VEK_FILTER_DEFAULT;
    VekColor background{255, 255, 255, 255};  // the corners of a turned canvas
    int threads = 1;                          // workers (the caller's thread included); 0 the cores
    StopPoll stop;
};

// A picture of width x height. VEK_FILTER_NEAREST keeps every layout and palette; box and linear
// are the library's row resampler (area averages when an axis shrinks, linear interpolation when
// it grows, byte for byte as the plug-in interface's resize); lanczos3 and mitchell are separable
// filters widened by the factor when reducing; VEK_FILTER_DEFAULT is lanczos3 when the picture
// shrinks in either axis, else mitchell. Alpha is resampled premultiplied. Every filter but
// nearest gives a bilevel picture as grey and an indexed one as RGB (RGBA when its palette has
// alpha or a transparent index).
int resizePicture(const VekPicture &in, int32_t width, int32_t height, const GeometrySettings &settings,
                  PictureOwner &out);

// The eight orientations of a picture: an optional transpose (the axes swapped), then mirrors.
// They are exact on every layout (bilevel bit by bit) and swap the resolutions with the axes.
struct Orientation {
    bool transpose = false;  // output column x, row y from input column y, row x
    bool mirrorX = false;    // ... from input column (width - 1 - ...)
    bool mirrorY = false;    // ... from input row (height - 1 - ...)
};
int orientPicture(const VekPicture &in, Orientation orientation, const GeometrySettings &settings,
                  PictureOwner &out);

// Turns clockwise by `degrees`: multiples of 90 through orientPicture; any other angle on a canvas
// that holds the whole turned picture (the pixel grid of ImageMagick's -rotate), its corners
// filled with the background, sampled bilinearly on premultiplied alpha. A turned bilevel or
// indexed picture comes out as grey or RGB(A), as from resizePicture.
int rotatePicture(const VekPicture &in, double degrees, const GeometrySettings &settings, PictureOwner &out);

// The part of the picture from (x, y), width x height, clipped to the picture; IMAGE_ERR_BAD_ARG
// when nothing of it lies inside.
int cropPicture(const VekPicture &in, int32_t x, int32_t y, int32_t width, int32_t height,
                const GeometrySettings &settings, PictureOwner &out);

// Upright by the EXIF orientation 1..8 (others count as 1); the result's orientation is 1, and so
// is the orientation entry of its EXIF block.
int autoOrientPicture(const VekPicture &in, const GeometrySettings &settings, PictureOwner &out);

}  // namespace vek

// Pictures in their natural form from what the plug-in readers hand over: a palette map, a
// bitmap, row-planar true colour. Each takes over the reader's host block as the picture's pixels
// where the layouts agree, so that a read costs no second copy of the picture.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "core/picture.h"
#include "vekimage/types.h"

namespace vek::codec {

// A palette picture as a reader found it: `count` entries (opaque) of the three arrays, and an
// x * y index map in a host block, taken over. The arrays hold 256 entries.
struct PaletteMap {
    HostBlock map;
    ImageSize size{};
    const unsigned char *red = nullptr, *green = nullptr, *blue = nullptr;
    int count = 0;
    bool grey = false;  // the file says it is grey: grey whatever the palette
};

// The picture of a palette map: bilevel when the pixels use only two entries, black and white (in
// either order; a file's palette may have more, unused), grey
// for a grey ramp (entry i of n is i * 255 / (n - 1), rounded) or a grey file (each pixel the grey
// value of its entry), otherwise indexed with exactly the
// palette (its count raised to cover every index the map holds). IMAGE_ERR_NO_MEMORY.
int pictureFromMap(PictureOwner &out, PaletteMap &&in);

// The picture of a bitmap ((x + 7) / 8 bytes a row) whose set bits are white, as the bilevel
// layout has them, taken over.
int pictureFromBitmap(PictureOwner &out, HostBlock bits, ImageSize size);

// The RGB picture of row-planar true colour (each row x reds, x greens, x blues), taken over
// and interleaved row by row in place.
int pictureFromPlanar(PictureOwner &out, HostBlock rgb, ImageSize size);

// The layout pictureFromMap gives for a palette whose pixels use the entries up to `highest` (a
// header-only read, which has no pixels, takes them all).
int naturalLayout(const VekColor *palette, int count, bool grey, int highest);

// A palette of black and white, in either order, or a grey ramp: the picture reads as bilevel or
// grey. Entries past `count` are not looked at.
bool isBlackAndWhite(const VekColor *palette, int count);
bool isGreyRamp(const VekColor *palette, int count);

}  // namespace vek::codec

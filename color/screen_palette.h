// Screen palettes: the balanced palette, a screen's palette as the host delivers it, true colour
// dithered to a screen, and palettes matched to a screen's by nearest colour in HSV.
#pragma once

#include <cstdint>

#include "core/image.h"

namespace vek::screen {

void balancedPalette(unsigned char *red, unsigned char *green, unsigned char *blue);

// The screen's palette into three arrays of 256 entries (a palette without entries gives black
// and white, count 2). IMAGE_ERR_BAD_ARG for a screen outside 0 .. screens - 1, IMAGE_ERROR when
// the host has no palette for it.
int palette(unsigned char *red, unsigned char *green, unsigned char *blue, int *count, int screen);

// *image as for rgbToMap (packed false) or a new pack-byte image (packed true).
int rgbToScreen(void **image, const unsigned char *rgb, const ImageSize &size, int screen, bool packed, int stop);

// mapping[i] for the first count colours; 0, or the palette's failure with the mapping unwritten.
int computeMap(unsigned char *mapping, int screen, const PaletteView &colors);

// out[k] = the mapping of in[k]; indices without a colour become 0. Leaves out as it was when
// the screen's palette cannot be fetched (and then returns that failure).
int remap(unsigned char *out, const unsigned char *in, const ImageSize &size, const PaletteView &colors, int screen);

}  // namespace vek::screen

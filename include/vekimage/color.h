/* vekimage: colour conversions, palettes, dithering, bitmaps and row codings. */
#ifndef VEKIMAGE_COLOR_H
#define VEKIMAGE_COLOR_H

#include "vekimage/palette.h"
#include "vekimage/rows.h"
#include "vekimage/convert.h"

#endif

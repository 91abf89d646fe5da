/* vekimage: colour conversions, palettes, dithering, bitmaps and row codings. */
#ifndef VEKIMAGE_COLOR_H
#define VEKIMAGE_COLOR_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXTERN_C_END

#endif

/* vekimage: dithering and palette optimisation. */
#ifndef VEKIMAGE_PALETTE_H
#define VEKIMAGE_PALETTE_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXTERN_C_END

#endif

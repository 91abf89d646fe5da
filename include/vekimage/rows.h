/* vekimage: bitmaps, greyscale, pack-byte and run-length rows. */
#ifndef VEKIMAGE_ROWS_H
#define VEKIMAGE_ROWS_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXTERN_C_END

#endif

/* vekimage: reading and writing image files, whole and row by row. */
#ifndef VEKIMAGE_IO_H
#define VEKIMAGE_IO_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXTERN_C_END

#endif

/* vekimage: pixel format conversions. */
#ifndef VEKIMAGE_CONVERT_H
#define VEKIMAGE_CONVERT_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXTERN_C_END

#endif

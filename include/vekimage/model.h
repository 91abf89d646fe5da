/* vekimage: image model, stop polling and module entry. */
#ifndef VEKIMAGE_MODEL_H
#define VEKIMAGE_MODEL_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXPORT int initialize(void);
VEK_EXPORT int vekImage_memorySize(ImageSize *size, int format);
VEK_EXPORT void vekImage_freeImage(void *image, ImageSize *size, int format);
VEK_EXPORT int imageUtil_stopped(int stopFunction);

VEK_EXTERN_C_END

#endif

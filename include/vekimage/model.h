/* vekimage: image model, stop polling and module entry. */
#ifndef VEKIMAGE_MODEL_H
#define VEKIMAGE_MODEL_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXPORT int initialize(void);
VEK_EXPORT int vekImage_memorySize(ImageSize *size, int format);
VEK_EXPORT void vekImage_freeImage(void *image, ImageSize *size, int format);
VEK_EXPORT int imageUtil_stopped(int stopFunction);

/* A status in words, as a sentence to show a person ("file is truncated", "stopped", ...): every
   value of types.h, and for any other positive value (a stop function's own answer) "stopped".
   Never null; the text of a value that is no status ("unknown status N") lasts until the next
   such call on the same thread, every other text for good. */
VEK_EXPORT const char *vekImage_statusText(int status);

VEK_EXTERN_C_END

#endif

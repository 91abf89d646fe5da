// The writing entry points' work, for the floors above the format layer: the same arguments and
// statuses as imageRUX_createFileFromRGB, imageRUX_extCreateFileFromRGB,
// imageRUX_createFileFromMap (packed = false; true for pack-byte rows) and
// imageRUX_extCreateFileFromMap.
#pragma once

#include "vekimage/types.h"

namespace vek::dispatch {

int writeRgb(const char *name, int type, int mode, const ImageSize *size, const unsigned char *image, int stop);
int extWriteRgb(const char *name, int type, int mode, const ImageSize *size, const unsigned char *image, int quality,
                int stop);
int writeMap(const char *name, int type, int mode, const ImageSize *size, const void *image,
             const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count, bool packed,
             int stop);
int extWriteMap(const char *name, int type, int mode, const ImageSize *size, const void *image,
                const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count,
                bool packed, int quality, int stop);

}  // namespace vek::dispatch

// Pieces shared by the reading and writing entry points.
#pragma once

#include "vekimage/types.h"

namespace vek::dispatch {

// The file type a reading call works with: a type >= 0 as given, else from the name's extension,
// else from the content probes; negative when none of them tells.
int resolveType(const char *name, int type);

// The reading and writing entry points without their C wrappers (same arguments and statuses).
int readToRgb(unsigned char **image, ImageSize *size, const char *name, int type, const ImageSize *requested,
              int stop);
int readToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
              int *count, const char *name, int type, int packed, int stop);
int readToBitmap(void **image, ImageSize *size, const char *name, int type, int rle, int stop);
int writeRgb(const char *name, int type, int mode, const ImageSize *size, const unsigned char *image, int stop);
int extWriteRgb(const char *name, int type, int mode, const ImageSize *size, const unsigned char *image, int quality,
                int stop);
int writeMap(const char *name, int type, int mode, const ImageSize *size, const void *image,
             const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count, bool packed,
             int stop);
int extWriteMap(const char *name, int type, int mode, const ImageSize *size, const void *image,
                const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count,
                bool packed, int quality, int stop);

// The row-file read and write of true-colour files (types 1, 2, 4, 16 read; 1, 2 written).
int readRowFile(unsigned char **image, ImageSize *size, const char *name, const ImageSize *requested, int stop);
int writeRowFile(const char *name, int type, const ImageSize *size, const unsigned char *image, int stop);

}  // namespace vek::dispatch

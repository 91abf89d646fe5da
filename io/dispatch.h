// Pieces shared by the reading and writing entry points.
#pragma once

#include "vekimage/types.h"

namespace vek::dispatch {

// The row-file read and write of true-colour files (types 1, 2, 4, 16 read; 1, 2 written).
int readRowFile(unsigned char **image, ImageSize *size, const char *name, const ImageSize *requested, int stop);
int writeRowFile(const char *name, int type, const ImageSize *size, const unsigned char *image, int stop);

}  // namespace vek::dispatch

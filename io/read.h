// The reading entry points' work, for the floors above the format layer.
#pragma once

#include "vekimage/types.h"

namespace vek::dispatch {

// A file as row-planar RGB in a host block for the caller, scaled to the requested size when
// one is given; the type resolved from the name and the content when negative.
int readToRgb(unsigned char **image, ImageSize *size, const char *name, int type, const ImageSize *requested,
              int stop);

}  // namespace vek::dispatch

// The reading entry points' work, for the floors above the format layer.
#pragma once

#include "vekimage/types.h"

namespace vek::dispatch {

// The file type a reading call works with: a type >= 0 as given, else from the name's extension,
// else from the content probes; negative when none of them tells (IMAGE_ERR_CANNOT_OPEN when the
// file cannot be opened).
int resolveType(const char *name, int type);

// The size, colour mode and origin of a file (imageRUX_readFileInfo); the type resolved as
// resolveType does.
int readInfo(ImageSize *size, int *mode, int *origin, const char *name, int type);

// A file as row-planar RGB in a host block for the caller, scaled to the requested size when
// one is given; the type resolved from the name and the content when negative.
int readToRgb(unsigned char **image, ImageSize *size, const char *name, int type, const ImageSize *requested,
              int stop);

}  // namespace vek::dispatch

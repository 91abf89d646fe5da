// Scaling a row-planar RGB image in memory with the row resampler.
#pragma once

#include "core/stop.h"
#include "vekimage/types.h"

namespace vek {

// A new image of newSize scaled from source. After a stop the caller gets the image with the
// rows made so far (the rest black) and the stop answer; *image is null on any other failure.
int resize(unsigned char **image, const ImageSize *newSize, const unsigned char *source, const ImageSize *sourceSize,
           StopPoll stop);

}  // namespace vek

// The codec test kit's picture entries: reads and writes through the picture API, their results
// in the kit's terms.
#pragma once

#include <string>

#include "tests/support/codec_kit.h"

namespace vek::test::kit {

// A read through vekPicture_read or vekPicture_readMemory (memory), the stop function asked
// through a callback of the picture API.
Image readPictureEntry(bool memory, const std::string &path, int type, int stop);
// The kit's picture in the layout of a mode written through vekPicture_write or, with memory,
// vekPicture_writeMemory and then into the file.
int writePictureEntry(bool memory, const std::string &path, int type, int mode, const Picture &p, int stop);
// Whether a picture read and the true-colour read of the same file agree on every opaque pixel.
bool agreesWithRgb(const Image &picture, const Image &rgb);

}  // namespace vek::test::kit

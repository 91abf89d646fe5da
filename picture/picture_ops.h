// The picture API's conversion options as the library fills them in.
#pragma once

#include "vekimage/picture.h"

namespace vek::picture {

// Every default: dithering on, 256 colours, a white background, the default filter, the
// machine's cores, no stop.
VekConvertOptions convertDefaults();

}  // namespace vek::picture

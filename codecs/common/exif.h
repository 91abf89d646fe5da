// The parts of an EXIF block (a TIFF structure from its byte-order mark) that pictures keep.
#pragma once

#include <cstddef>

namespace vek::codec {

// The orientation tag (0x0112) of the first directory: 1..8, or 0 when the block has none or
// is damaged.
int exifOrientation(const unsigned char *exif, size_t size);

}  // namespace vek::codec

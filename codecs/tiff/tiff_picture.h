// TIFF pictures in their natural form (the picture API's entries of the TIFF codec): every page;
// bilevel, grey, palette and true colour, with or without alpha, samples of 1 to 32 bits and
// floating point, strips and tiles, and what else libtiff's RGBA interface decodes; and the writer
// of every layout, with its compressions, predictor, strips and metadata.
#pragma once

#include "core/codec.h"

namespace vek::tiff {

int readPicture(const PictureRead &request, PictureOwner &out);
int writePicture(const PictureWrite &request, const VekPicture &picture);

constexpr uint32_t kPictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) |
                                     layoutBit(VEK_LAYOUT_GREY_ALPHA) | layoutBit(VEK_LAYOUT_INDEXED) |
                                     layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA);

}  // namespace vek::tiff

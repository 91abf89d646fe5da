// PNG through libspng: every colour type and bit depth read (16-bit samples rounded to 8 bits,
// tRNS as alpha or palette alpha, Adam7), the ICC profile, EXIF, resolution and comment kept;
// every layout written (palettes at the smallest depth that holds them, with tRNS when they have
// alpha), at a zlib level and optionally interlaced.
#pragma once

#include <span>

#include "core/codec.h"
#include "core/format.h"

namespace vek::png {

extern const Codec codec;
extern const FormatList formats;  // type 26

// The eight-byte PNG signature.
bool looksLikePng(std::span<const unsigned char> head);

int readPicture(const PictureRead &request, PictureOwner &out);
int writePicture(const PictureWrite &request, const VekPicture &picture);

}  // namespace vek::png

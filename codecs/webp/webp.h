// WebP through libwebp: lossy and lossless pictures with or without alpha read as RGB or RGBA
// (a frame of an animation with its place, delay and disposal), the ICC profile and EXIF kept;
// RGB and RGBA written lossy at a quality or lossless (exactly, colours under full transparency
// included), with the ICC profile and EXIF.
#pragma once

#include <span>

#include "core/codec.h"
#include "core/format.h"

namespace vek::webp {

extern const Codec codec;
extern const FormatList formats;  // type 27

// "RIFF", a length, "WEBP".
bool looksLikeWebp(std::span<const unsigned char> head);

int readPicture(const PictureRead &request, PictureOwner &out);
int writePicture(const PictureWrite &request, const VekPicture &picture);

// libwebp's answers as statuses, in one place: decoding (VP8StatusCode) and encoding
// (WebPEncodingError).
int decodeStatus(int vp8Status);
int encodeStatus(int encodingError);

}  // namespace vek::webp

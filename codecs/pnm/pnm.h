// Netpbm's formats: PBM, PGM and PPM (P1..P6, plain ASCII or raw samples) as type 28 and PAM (P7)
// as type 29. A stream may hold several pictures one after another; they read as pages. Samples
// of any maxval up to 65535 are scaled to 8 bits. One reader serves both types (it reads what the
// stream holds); the writers differ in the layouts they take.
#pragma once

#include <span>

#include "core/codec.h"
#include "core/format.h"

namespace vek::pnm {

extern const Codec codec;     // P1..P6: bilevel, grey, RGB
extern const Codec pamCodec;  // P7: bilevel, grey, grey + alpha, RGB, RGBA
extern const FormatList formats;  // types 28 and 29

// Whether bytes begin like a netpbm header: 'P', the kind's digit, then white space or a comment.
bool looksLikePnm(std::span<const unsigned char> head);  // P1..P6
bool looksLikePam(std::span<const unsigned char> head);  // P7

int readPicture(const PictureRead &request, PictureOwner &out);
int writePicture(const PictureWrite &request, const VekPicture &picture);

}  // namespace vek::pnm

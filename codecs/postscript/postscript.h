// Encapsulated PostScript, written only: a true-colour picture as hexadecimal samples after a
// short prolog, in colour (colorimage with one procedure per channel) or in grey (image), at 1.25
// points per pixel.
#pragma once

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

namespace vek::postscript {

extern const Codec codec;
extern const FormatList formats;  // type 6

// Row-planar RGB in COLORMODE_RGB (colour) or COLORMODE_GREYSCALE (grey); any other mode is
// IMAGE_ERR_BAD_ARG before the file is made. A stop ends the rows, still closes the file with its
// epilogue, and returns the stop function's answer; a failed write is IMAGE_ERROR.
WriteFunction writeRgb;

}  // namespace vek::postscript

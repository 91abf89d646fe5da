// JPEG (JFIF) through libjpeg: information reader, whole-file reader and writer.
#pragma once

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

namespace vek::jpeg {

extern const Codec codec;
extern const FormatList formats;  // type 18

// jfif_readFileInfo: size and colour mode from the frame header: greyscale for 1 component, true
// colour for 3 and for CMYK and YCCK files. A file with any other number of components answers
// IMAGE_ERROR, its size still written.
// jfif_readFileToRGB (the map reader): greyscale files give an x*y map image with the grey ramp
// and count 256; every other file gives x*y*3 bytes of row-planar RGB and count 0, CMYK and YCCK
// files converted from libjpeg's CMYK.
ReadFunction jfif_readFileInfo, jfif_readFileToRGB;
// A row-planar RGB image. Quality 0..90 is used as given, anything else as 75; COLORMODE_GREYSCALE
// writes a single-component file of truncated weighted grey values.
WriteFunction jfif_createFileFromRGB;

// The picture entries (jpeg_picture.cpp): grey files as grey, every other readable file as RGB;
// written from grey or RGB pictures.
int readPicture(const PictureRead &request, PictureOwner &out);
int writePicture(const PictureWrite &request, const VekPicture &picture);
constexpr uint32_t kPictureLayouts = layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_RGB);

}  // namespace vek::jpeg

#include "codecs/bmp/bmp.h"

namespace vek::bmp {

const Codec codec = {
    .name = "bmp",
    .info = readInfo,
    .readMap = readMap,
    .readRgb = readRgb,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = kPictureLayouts,
};

}  // namespace vek::bmp

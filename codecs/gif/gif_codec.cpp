#include "codecs/gif/gif.h"
#include "core/codec.h"

namespace vek::gif {

const Codec codec = {
    .name = "gif",
    .info = readInfo,
    .readMap = readMap,
    .probe = probe,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .writeAnimation = writeAnimation,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_INDEXED) | layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

}  // namespace vek::gif

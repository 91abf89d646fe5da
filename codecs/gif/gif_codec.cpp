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
};

}  // namespace vek::gif

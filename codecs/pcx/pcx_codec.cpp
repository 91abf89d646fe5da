/*
 * Gathers the PCX operations into one table.
 */
#include "codecs/pcx/pcx.h"
#include "core/codec.h"

namespace vek::pcx {

// Members not named keep their defaults.
const Codec codec = {
    .name = "pcx",
    .info = readInfo,
    .readMap = readMap,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
};

}  // namespace vek::pcx

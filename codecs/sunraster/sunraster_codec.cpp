/*
 * Registers the Sun Raster operations by name; the table has no content probe.
 */
#include "codecs/sunraster/sunraster.h"
#include "core/codec.h"

namespace vek::sunraster {

const Codec codec = {
    .name = "sunraster",
    .info = readInfo,
    .readMap = readMap,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
};

}  // namespace vek::sunraster

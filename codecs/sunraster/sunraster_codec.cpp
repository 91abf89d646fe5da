/*
 * Ties the Sun Raster readers and writers to the library through two constant tables: the codec
 * lists the operations, and the format entry points to it and adds names, modes, routes and a test
 * of a file's first bytes.
 */
#include "codecs/sunraster/sunraster.h"
#include "core/codec.h"
#include "core/bytes.h"
#include "core/memory.h"

namespace vek::sunraster {

// The header's extern declaration gives this const object external linkage.
const Codec codec = {
    .name = "sunraster",
    .info = readInfo,
    .readMap = readMap,
    .readRgb = readRgb,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
    // True colour; the palette layouts go through the plug-in writers.
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_RGB),
};

namespace {

using namespace routes;

// The reader's own state is tested after the fetch, so equal bytes alone are not enough for a
// match.
bool looksLikeSunRaster(std::span<const unsigned char> head) {
    ByteReader r(head);
    return r.be32(0) == kMagic && r;
}

constexpr Format kFormats[] = {
    {.type = IMAGEFILE_SUNRASTER,
     .extension = "rs",
     .osType = tag("TEXT"),
     .rowFileName = true,
     .title = "Sun Raster",
     .names = "sun sunraster",
     .extensions = "rs ras",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_GREYSCALE),
     // The information reader's mode sends true-colour files to the RGB reader.
     .route = {.info = Info::Codec,
               .toRgb = ToRgb::ByInfoMode,
               .toMap = ToMap::CallerPacked,
               .fromRgb = FromRgb::Codec,
               .mapModes = kPaletteModes},
     .sniff = looksLikeSunRaster,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::sunraster

#include "codecs/pcx/pcx.h"
#include "core/codec.h"
#include "core/memory.h"

namespace vek::pcx {

const Codec codec = {
    .name = "pcx",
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

// The manufacturer byte, a version the readers know (0, 2, 3, 4, 5), run-length coding or none
// and a pixel depth of 1, 2, 4 or 8 bits.
bool looksLikePcx(std::span<const unsigned char> head) {
    if (head.size() < 4 || head[0] != 0x0A) return false;
    const unsigned version = head[1], coding = head[2], bits = head[3];
    return version <= 5 && version != 1 && coding <= 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

constexpr Format kFormats[] = {
    {.type = IMAGEFILE_PCX,
     .extension = "pcx",
     .osType = tag("TEXT"),
     .rowFileName = true,
     .title = "PCX",
     .names = "pcx",
     .extensions = "pcx",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_GREYSCALE),
     // The information reader's mode sends true-colour files to the RGB reader.
     .route = {.info = Info::Codec,
               .toRgb = ToRgb::ByInfoMode,
               .toMap = ToMap::CallerPacked,
               .fromRgb = FromRgb::Codec,
               .mapModes = kPaletteModes},
     .sniff = looksLikePcx,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::pcx

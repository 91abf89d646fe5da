#include "codecs/png/png.h"

namespace vek::png {

const Codec codec = {
    .name = "png",
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_INDEXED) | layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

bool looksLikePng(std::span<const unsigned char> head) { return startsWith(head, "\x89PNG\r\n\x1A\n"); }

namespace {

using namespace routes;

// Not in the plug-in interface's own tables (no extension there, no probe): its entry points
// serve the type when a caller names it.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_PNG,
     .title = "PNG",
     .names = "png",
     .extensions = "png",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB) | kPaletteModes | modeBit(COLORMODE_GREYSCALE),
     .route = {.info = Info::Codec,
               .toRgb = ToRgb::Rgb,
               .toMap = ToMap::CallerPacked,
               .toBitmap = true,
               .fromRgb = FromRgb::Codec,
               .mapModes = kPaletteModes,
               .fromBitmap = true},
     .sniff = looksLikePng,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::png

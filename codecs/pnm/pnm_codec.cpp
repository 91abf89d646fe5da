#include "codecs/pnm/pnm.h"

namespace vek::pnm {
namespace {

bool startsHeader(std::span<const unsigned char> head, char first, char last) {
    if (head.size() < 3 || head[0] != 'P' || head[1] < first || head[1] > last) return false;
    const unsigned char c = head[2];
    return c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool looksLikePnm(std::span<const unsigned char> head) { return startsHeader(head, '1', '6'); }
bool looksLikePam(std::span<const unsigned char> head) { return startsHeader(head, '7', '7'); }

const Codec codec = {
    .name = "pnm",
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_RGB),
};

const Codec pamCodec = {
    .name = "pam",
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

namespace {

using namespace routes;

// Not in the plug-in interface's own tables (no extension there, no probe): its entry points
// serve the types when a caller names them. Either type reads every netpbm stream; they differ
// in what is written (PAM keeps alpha, which the plug-in writers never have).
constexpr Route kRoute{.info = Info::Codec,
                       .toRgb = ToRgb::Rgb,
                       .toMap = ToMap::CallerPacked,
                       .toBitmap = true,
                       .fromRgb = FromRgb::Codec,
                       .fromBitmap = true};
constexpr uint8_t kModes = modeBit(COLORMODE_RGB) | modeBit(COLORMODE_GREYSCALE) | modeBit(COLORMODE_MONOCHROME);

constexpr Format kFormats[] = {
    {.type = IMAGEFILE_PNM,
     .title = "PNM (PBM, PGM, PPM)",
     .names = "pnm ppm pgm pbm",
     .extensions = "pnm ppm pgm pbm",
     .defaultMode = COLORMODE_RGB,
     .exportModes = kModes,
     .route = kRoute,
     .sniff = looksLikePnm,
     .codec = &codec},
    {.type = IMAGEFILE_PAM,
     .title = "PAM",
     .names = "pam",
     .extensions = "pam",
     .defaultMode = COLORMODE_RGB,
     .exportModes = kModes,
     .route = kRoute,
     .sniff = looksLikePam,
     .codec = &pamCodec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::pnm

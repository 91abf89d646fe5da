/*
 * Registers GIF with the codec layer. The single format entry joins the type's names, colour modes
 * and signature test to a table of the functions that read and write it, so callers get from the
 * format list to the entry and through its codec pointer to the functions.
 */
#include "codecs/gif/gif.h"
#include "core/codec.h"
#include "core/memory.h"

namespace vek::gif {

// Defined ahead of the format table, which stores its address.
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
    .openFrames = openFrames,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_INDEXED) | layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

namespace {

using namespace routes;

// Compares only the six signature bytes, version included: GIF88a is turned down, while a file cut
// short after GIF89a passes here and is left to the readers to refuse.
bool looksLikeGif(std::span<const unsigned char> head) {
    return startsWith(head, "GIF87a") || startsWith(head, "GIF89a");
}

// The export support leaves 16 colours out, but the writers make a 16-colour file (a 16-entry
// colour table, 4-bit codes) when asked.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_GIF,
     .extension = "gif",
     .osType = tag("GIFf"),
     .rowFileName = true,
     .title = "GIF",
     .names = "gif",
     .extensions = "gif",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_GREYSCALE),
     .moreModes = modeBit(COLORMODE_16COLOR),
     .route = kPalette,
     .probed = true,
     .sniff = looksLikeGif,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::gif

#include "codecs/img/img.h"
#include "core/codec.h"
#include "core/memory.h"

namespace vek::img {
namespace {

// Neither format knows an origin, a coding choice or a quality: those arguments are not used.
int probe(const Source &source, int) { return img_isImgFile(source); }
int info(ImageSize *size, int *mode, int *, const char *name, int) { return img_readFileInfo(size, mode, name); }
int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int packed, int stop) {
    return img_readFileToMap(image, size, red, green, blue, count, name, packed, stop);
}
int writeRgb(const char *name, int, const unsigned char *image, const ImageSize *size, int mode, int, int stop) {
    return img_createFileFromRGB(name, image, size, mode, stop);
}
int writeMap(const char *name, int, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    return img_createFileFromMap(name, image, red, green, blue, count, size, mode, packed, stop);
}

int probe24(const Source &source, int) { return img24_isImg24File(source); }
int info24(ImageSize *size, int *mode, int *, const char *name, int) { return img24_readFileInfo(size, mode, name); }
int readRgb24(unsigned char **image, ImageSize *size, const char *name, int, int stop) {
    return img24_readFileToRGB(image, size, name, stop);
}
// True colour only: the mode is not consulted.
int writeRgb24(const char *name, int, const unsigned char *image, const ImageSize *size, int, int, int stop) {
    return img24_createFileFromRGB(name, image, size, stop);
}

}  // namespace

const Codec codec = {
    .name = "img",
    .info = info,
    .readMap = readMap,
    .probe = probe,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
};

const Codec codec24 = {
    .name = "img24",
    .info = info24,
    .readRgb = readRgb24,
    .probe = probe24,
    .writeRgb = writeRgb24,
};

namespace {

using namespace routes;

bool looksLikeImg(std::span<const unsigned char> head) { return startsWith(head, "SCMI"); }

// An Img 24-bit header has no signature: its probe reads the two size fields.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_IMG,
     .extension = "p",
     .osType = tag("TEXT"),
     .title = "Img",
     .names = "img",
     .extensions = "p",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_GREYSCALE),
     .route = kPalette,
     .probed = true,
     .sniff = looksLikeImg,
     .codec = &codec},
    {.type = IMAGEFILE_IMG24,
     .extension = "a",
     .osType = tag("TEXT"),
     .title = "Img (24 Bit)",
     .names = "img24",
     .extensions = "a",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB),
     .route = {.info = Info::Codec, .toRgb = ToRgb::Rgb, .fromRgb = FromRgb::Codec},
     .probed = true,
     .codec = &codec24},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::img

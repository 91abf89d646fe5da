#include "codecs/bmp/bmp.h"
#include "core/codec.h"

namespace vek::bmp {
namespace {

// BMP knows no origin (its readers turn bottom-up rows themselves) and ignores the type code.
int info(ImageSize *size, int *mode, int *, const char *name, int) { return bmp_readFileInfo(size, mode, name); }
int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int packed, int stop) {
    return bmp_readFileToMap(image, size, red, green, blue, count, name, packed, stop);
}
int readRgb(unsigned char **image, ImageSize *size, const char *name, int, int stop) {
    return bmp_readFileToRGB(image, size, name, stop);
}

// BMP has a single coding: the type code and the quality are not consulted.
int writeRgb(const char *name, int, const unsigned char *image, const ImageSize *size, int mode, int, int stop) {
    return bmp_createFileFromRGB(name, image, size, mode, stop);
}
int writeMap(const char *name, int, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    return bmp_createFileFromMap(name, image, red, green, blue, count, size, mode, packed, stop);
}

}  // namespace

const Codec codec = {
    .name = "bmp",
    .info = info,
    .readMap = readMap,
    .readRgb = readRgb,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
};

}  // namespace vek::bmp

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

}  // namespace

const Codec codec = {
    .name = "bmp",
    .info = info,
    .readMap = readMap,
    .readRgb = readRgb,
};

}  // namespace vek::bmp

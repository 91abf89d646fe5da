#include "codecs/pict/pict.h"

namespace vek::pict {
namespace {

// PICT has one coding each way: the type code and the quality are not consulted.
int writeRgb(const char *name, int, const unsigned char *image, const ImageSize *size, int mode, int, int stop) {
    return pict_createFileFromRGB(name, image, size, mode, stop);
}
int writeMap(const char *name, int, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    return pict_createFileFromMap(name, image, red, green, blue, count, size, mode, packed, stop);
}

}  // namespace

// Written only: no reader, no probe (the row-file handle has no PICT reading back end either).
const Codec codec = {
    .name = "pict",
    .writeRgb = writeRgb,
    .writeMap = writeMap,
};

}  // namespace vek::pict

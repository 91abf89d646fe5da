#include "codecs/pict/pict.h"
#include "core/memory.h"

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

namespace {

using namespace routes;

// The reading entry points route PICT to the row-file handle, whose PICT back end only writes.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_PICT,
     .extension = "pct",
     .osType = tag("PICT"),
     .rowFileName = true,
     .title = "PICT",
     .names = "pict",
     .extensions = "pct pict",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB) | modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_GREYSCALE),
     .route = {.info = Info::RowFile, .toRgb = ToRgb::RowFile, .fromRgb = FromRgb::Codec, .mapModes = kPaletteModes},
     .codec = &codec,
     .rowBackEnd = &rowBackEnd},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::pict

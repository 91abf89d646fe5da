#include "codecs/pict/pict.h"
#include "core/memory.h"

namespace vek::pict {
// Written only: no reader, no probe (the row-file handle has no PICT reading back end either).
// PICT has one coding each way: the type code and the quality are not consulted.
const Codec codec = {
    .name = "pict",
    .writeRgb = pict_createFileFromRGB,
    .writeMap = pict_createFileFromMap,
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

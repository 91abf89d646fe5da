// The Intergraph codecs, the RGB row back end and the records of the family's type codes. Every
// type shares the readers; the writers are those of the type (run-length 13, COT 17, CIT 19).
#include "codecs/intergraph/ingr.h"

namespace vek::ingr {
namespace {

// The family's readers with the writers of one type.
constexpr Codec family(const char *name, Writer rgb, Writer map, Writer bitmap) {
    return {.name = name,
            .info = ingr_readFileInfo,
            .readMap = ingr_readFileToMap,
            .readBitmap = ingr_readFileToBitMap,
            .probe = ingr_isIngrFile,
            .writeRgb = rgb,
            .writeMap = map,
            .writeBitmap = bitmap};
}

int writeCitPicture(const PictureWrite &request, const VekPicture &picture) {
    return ingrCit_createFileFromPicture(request.path, picture, request.stop);
}

constexpr Codec citTable() {
    Codec c = family("intergraph CIT", ingrCit_createFileFromRGB, ingrCit_createFileFromMap,
                     ingrCit_createFileFromBitMap);
    c.writePicture = writeCitPicture;
    c.pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL);
    return c;
}

}  // namespace

// Types 1, 16, 17, 20, 23, 25: of these only COT files are written by a codec.
const Codec codec = family("intergraph", ingrCot_createFileFromRGB, nullptr, nullptr);
const Codec runLengthCodec = family("intergraph run-length", ingrRle_createFileFromRGB, ingrRle_createFileFromMap,
                                    ingrRle_createFileFromBitMap);
const Codec citCodec = citTable();

const RowBackEnd rgbBackEnd = {
    .open = ingrRgb_openRowFile,
    .create = ingrRgb_createRowFile,
};

namespace {

using namespace routes;

// A type of the import list, found by the probe of its data type and named by its extension alone.
constexpr Format listed(Format f) {
    f.osType = tag("TEXT");
    f.extensions = f.extension;
    f.probed = true;
    if (!f.codec) f.codec = &codec;
    return f;
}

// The RGB and Bump files are read through the row-file handle (Bump files by the RGB back end,
// which takes them by their content). Run-length files have a codec of their own (its stop rule),
// and so have CIT files (their picture writer).
constexpr Format kFormats[] = {
    listed({.type = IMAGEFILE_INGR_RGB,
            .extension = "rgb",
            .rowFileName = true,
            .title = "Intergraph RGB",
            .names = "ingr-rgb",
            .defaultMode = COLORMODE_RGB,
            .exportModes = modeBit(COLORMODE_RGB),
            .route = kRowFile,
            .rowBackEnd = &rgbBackEnd}),
    listed({.type = IMAGEFILE_INGR_RLE,
            .extension = "rle",
            .title = "Intergraph RLE",
            .names = "ingr-rle",
            .defaultMode = COLORMODE_MONOCHROME,
            .exportModes = modeBit(COLORMODE_MONOCHROME),
            .route = kBilevel,
            .codec = &runLengthCodec}),
    listed({.type = IMAGEFILE_INGR_BUMP,
            .extension = "bum",
            .title = "Intergraph Bump",
            .names = "ingr-bump",
            .route = {.info = Info::RowFile, .toRgb = ToRgb::RowFile}}),
    listed({.type = IMAGEFILE_INGR_COT,
            .extension = "cot",
            .title = "Intergraph COT",
            .names = "ingr-cot",
            .defaultMode = COLORMODE_GREYSCALE,
            .exportModes = modeBit(COLORMODE_GREYSCALE),
            .route = {.info = Info::Codec,
                      .toRgb = ToRgb::Map,
                      .toMap = ToMap::CallerPacked,
                      .fromRgb = FromRgb::Codec}}),
    listed({.type = IMAGEFILE_INGR_CIT,
            .extension = "cit",
            .title = "Intergraph CIT",
            .names = "ingr-cit",
            .defaultMode = COLORMODE_MONOCHROME,
            .exportModes = modeBit(COLORMODE_MONOCHROME),
            .route = kBilevel,
            .codec = &citCodec}),
    listed({.type = IMAGEFILE_INGR_TG4,
            .extension = "tg4",
            .title = "Intergraph TG4",
            .names = "ingr-tg4",
            .route = kBilevelReader}),
    listed({.type = IMAGEFILE_INGR_RASTER,
            .extension = "int",
            .title = "Intergraph Raster",
            .names = "ingr-raster",
            .route = {.info = Info::Codec,
                      .toRgb = ToRgb::Map,
                      .toMap = ToMap::CallerPacked,
                      .toBitmap = true}}),
    // Not on the import list, no extension, no probe of its own (the Raster probe takes its files):
    // named by its code.
    {.type = IMAGEFILE_INGR_TYPE29,
     .title = "Intergraph type 29",
     .names = "ingr-type29",
     .route = {.info = Info::Codec, .toRgb = ToRgb::Map, .toMap = ToMap::CallerPacked},
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::ingr

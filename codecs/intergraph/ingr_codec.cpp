// The Intergraph entries of the codec table, the writers chosen by the type (run-length 13, COT
// 17, CIT 19), and the RGB row back end. Run-length files have a table of their own: their map
// reader and map writer report a stop with the stop function's own answer, where every other
// Intergraph reader and writer ends with IMAGE_ERR_ABORTED.
#include "codecs/intergraph/ingr.h"

namespace vek::ingr {
namespace {

int probe(const Source &source, int type) { return ingr_isIngrFile(source, type); }

int info(ImageSize *size, int *mode, int *, const char *name, int) { return ingr_readFileInfo(size, mode, name); }

int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int packed, int stop) {
    return ingr_readFileToMap(image, size, red, green, blue, count, name, packed, stop);
}

int readBitmap(void **image, ImageSize *size, int rle, const char *name, int, int stop) {
    return ingr_readFileToBitMap(image, size, rle, name, stop);
}

int writeRgb(const char *name, int type, const unsigned char *image, const ImageSize *size, int mode, int,
             int stop) {
    switch (type) {
    case IMAGEFILE_INGR_RLE: return ingrRle_createFileFromRGB(name, image, size, mode, stop);
    case IMAGEFILE_INGR_COT: return ingrCot_createFileFromRGB(name, image, size, stop);
    case IMAGEFILE_INGR_CIT: return ingrCit_createFileFromRGB(name, image, size, stop);
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

int writeMap(const char *name, int type, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    switch (type) {
    case IMAGEFILE_INGR_RLE:
        return ingrRle_createFileFromMap(name, image, red, green, blue, count, size, mode, packed, stop);
    case IMAGEFILE_INGR_CIT:
        return ingrCit_createFileFromMap(name, image, red, green, blue, count, size, mode, packed, stop);
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

int writeBitmap(const char *name, int type, const void *image, int rle, const ImageSize *size, int stop) {
    switch (type) {
    case IMAGEFILE_INGR_RLE: return ingrRle_createFileFromBitMap(name, image, rle, size, stop);
    case IMAGEFILE_INGR_CIT: return ingrCit_createFileFromBitMap(name, image, rle, size, stop);
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

}  // namespace

namespace {

constexpr Codec table(const char *name) {
    return {.name = name,
            .info = info,
            .readMap = readMap,
            .readBitmap = readBitmap,
            .probe = probe,
            .writeRgb = writeRgb,
            .writeMap = writeMap,
            .writeBitmap = writeBitmap};
}

int writeCitPicture(const PictureWrite &request, const VekPicture &picture) {
    return ingrCit_createFileFromPicture(request.path, picture, request.stop);
}

constexpr Codec citTable() {
    Codec c = table("intergraph CIT");
    c.writePicture = writeCitPicture;
    c.pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL);
    return c;
}

}  // namespace

const Codec codec = table("intergraph");
const Codec runLengthCodec = table("intergraph run-length");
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

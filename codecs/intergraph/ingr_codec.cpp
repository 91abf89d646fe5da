// The Intergraph entries of the codec table, the writers chosen by the type (run-length 13, COT
// 17, CIT 19), and the RGB row back end. Run-length files have a table of their own: their map
// reader and map writer report a stop with the stop function's own answer, where every other
// Intergraph reader and writer ends with IMAGE_ERR_ABORTED.
#include "codecs/intergraph/ingr.h"

namespace vek::ingr {
namespace {

int probe(const char *name, int type) { return ingr_isIngrFile(name, type); }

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

}  // namespace vek::ingr

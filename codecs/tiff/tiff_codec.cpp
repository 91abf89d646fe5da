// The TIFF entries of the codec table. Reading ignores the two type codes' difference; writing
// compresses for IMAGEFILE_TIFF_COMPRESSED.
#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_picture.h"
#include "core/codec.h"

namespace vek::tiff {
namespace {

bool compressedType(int type) { return type == IMAGEFILE_TIFF_COMPRESSED; }

int probe(const char *name, int) { return tiff_isTiffFile(name); }

int info(ImageSize *size, int *mode, int *origin, const char *name, int) {
    return tiff_readFileInfo(size, mode, origin, name);
}

int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int packed, int stop) {
    return tiff_readFileToMap(image, size, red, green, blue, count, name, packed, stop);
}

int readRgb(unsigned char **image, ImageSize *size, const char *name, int, int stop) {
    return tiff_readFileToRGB(image, size, name, stop);
}

int readBitmap(void **image, ImageSize *size, int rle, const char *name, int, int stop) {
    return tiff_readFileToBitMap(image, size, rle, name, stop);
}

int writeRgb(const char *name, int type, const unsigned char *image, const ImageSize *size, int mode, int,
             int stop) {
    return tiff_createFileFromRGB(name, image, size, mode, compressedType(type), stop);
}

int writeMap(const char *name, int type, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    return tiff_createFileFromMap(name, image, red, green, blue, count, size, mode, compressedType(type), packed,
                                  stop);
}

int writeBitmap(const char *name, int type, const void *image, int rle, const ImageSize *size, int stop) {
    return tiff_createFileFromBitMap(name, image, rle, size, compressedType(type), stop);
}

}  // namespace

const Codec codec = {
    .name = "tiff",
    .info = info,
    .readMap = readMap,
    .readRgb = readRgb,
    .readBitmap = readBitmap,
    .probe = probe,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
    .writeBitmap = writeBitmap,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = kPictureLayouts,
};

}  // namespace vek::tiff

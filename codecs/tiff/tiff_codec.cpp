// The TIFF entries of the codec table. Reading ignores the two type codes' difference; writing
// compresses for IMAGEFILE_TIFF_COMPRESSED.
#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_picture.h"
#include "core/codec.h"
#include "core/memory.h"

namespace vek::tiff {
namespace {

bool compressedType(int type) { return type == IMAGEFILE_TIFF_COMPRESSED; }

int probe(const Source &source, int) { return tiff_isTiffFile(source); }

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

namespace {

using namespace routes;

// Both byte orders of classic TIFF and of BigTIFF.
bool looksLikeTiff(std::span<const unsigned char> head) {
    return startsWith(head, "II*\0") || startsWith(head, "MM\0*") || startsWith(head, "II+\0") ||
           startsWith(head, "MM\0+");
}

constexpr uint8_t kAllModes = modeBit(COLORMODE_RGB) | modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_16COLOR) |
                              modeBit(COLORMODE_GREYSCALE) | modeBit(COLORMODE_MONOCHROME);

// The map writer takes 16 and 256 colours only; a two-colour map goes through the RGB writer,
// whose monochrome mode makes the 1-bit file the export offers.
constexpr Route kRoute{.info = Info::Codec,
                       .toRgb = ToRgb::Rgb,
                       .toMap = ToMap::CallerPacked,
                       .toBitmap = true,
                       .fromRgb = FromRgb::Codec,
                       .mapModes = modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_256COLOR),
                       .fromBitmap = true};

// What both records share besides what each gives.
constexpr Format tiffFormat(Format f) {
    f.extension = "tif";
    f.osType = tag("TIFF");
    f.defaultMode = COLORMODE_RGB;
    f.exportModes = kAllModes;
    f.route = kRoute;
    f.codec = &codec;
    return f;
}

// The two codes are read alike, and a ".tif" name and a TIFF's content say type 3; what is
// written differs (type 3 compressed).
constexpr Format kFormats[] = {
    tiffFormat({.type = IMAGEFILE_TIFF, .title = "TIFF (Uncompressed)", .names = "tiff tif"}),
    tiffFormat({.type = IMAGEFILE_TIFF_COMPRESSED,
                .rowFileName = true,
                .title = "TIFF",
                .names = "tiff-lzw",
                .extensions = "tif tiff",
                .probed = true,
                .sniff = looksLikeTiff,
                .rowBackEnd = &rowBackEnd}),
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::tiff

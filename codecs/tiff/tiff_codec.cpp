// The TIFF codec and the records of its two type codes. Reading ignores the codes' difference;
// writing compresses for IMAGEFILE_TIFF_COMPRESSED.
#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_picture.h"
#include "core/codec.h"
#include "core/memory.h"

namespace vek::tiff {

const Codec codec = {
    .name = "tiff",
    .info = tiff_readFileInfo,
    .readMap = tiff_readFileToMap,
    .readRgb = tiff_readFileToRGB,
    .readBitmap = tiff_readFileToBitMap,
    .probe = tiff_isTiffFile,
    .writeRgb = tiff_createFileFromRGB,
    .writeMap = tiff_createFileFromMap,
    .writeBitmap = tiff_createFileFromBitMap,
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

/*
 * Describes BMP in two linked tables: codec gathers the read and write entry functions, and
 * formats holds the names, colour modes and conversion routes and points back to codec. Its sniff
 * function judges a file by its first bytes alone, while full checking of the headers is left to
 * readHeader when a reader runs.
 */
#include "codecs/bmp/bmp.h"
#include "core/bytes.h"
#include "core/memory.h"

namespace vek::bmp {

const Codec codec = {
    .name = "bmp",
    .info = readInfo,
    .readMap = readMap,
    .readRgb = readRgb,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = kPictureLayouts,
};

namespace {

using namespace routes;

// "BM", an information header of one of the sizes the readers know, and one plane.
bool looksLikeBmp(std::span<const unsigned char> head) {
    ByteReader r(head);
    if (!startsWith(head, "BM")) return false;
    const uint32_t infoSize = r.le32(kFileHeaderBytes);
    // The plane count follows the sizes: 14 + 4 + 2 + 2 = 22 with 16-bit sizes, 14 + 4 + 4 + 4 =
    // 26 with 32-bit ones.
    const uint16_t planes = infoSize == kCoreHeaderBytes ? r.le16(22) : r.le16(26);
    for (uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (r && infoSize == known && planes == 1) return true;
    return false;
}

// No probe: the import list finds BMP files by their extension only.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_BMP,
     .extension = "bmp",
     .osType = tag("TEXT"),
     .title = "Windows BMP",
     .names = "bmp",
     .extensions = "bmp dib",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_RGB) | modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_16COLOR) |
                    modeBit(COLORMODE_GREYSCALE),
     .route = {.info = Info::Codec,
               .toRgb = ToRgb::ByInfoMode,
               .toMap = ToMap::CallerPacked,
               .fromRgb = FromRgb::Codec,
               .mapModes = kPaletteModes},
     .sniff = looksLikeBmp,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::bmp

// The FLI/FLC codec and the records of its two type codes, and the exported movie writer.
#include "codecs/fli/fli.h"
#include "core/bytes.h"
#include "core/codec.h"
#include "core/guard.h"
#include "core/memory.h"

namespace vek::fli {

// Ties the FLI and FLC code to the format tables and to the exported C functions. Both format
// records share this one codec and differ in type code, names and the magic number their sniff
// expects. The exported functions hold no state of their own: they pass the handle that create
// gives to the append calls and at last to complete.
const Codec codec = {
    .name = "fli",
    .info = fli_readFileInfo,
    .readMap = fli_readFileToMap,
    .probe = fli_isFliFile,
    .writeRgb = fli_createFileFromRGB,
    .writeMap = fli_createFileFromMap,
    .readPicture = readPicture,
};

namespace {

using namespace routes;

// The magic number follows the 32-bit file size.
template <uint16_t Magic>
bool hasMagic(std::span<const unsigned char> head) {
    // The reader is tested after the read, so a head too short to hold bytes 4 and 5 does not
    // match.
    ByteReader r(head);
    return r.le16(4) == Magic && r;
}

// The two types differ in their magic number; the writers make an FLC file for type 15.
constexpr Format animation(int type, const char *extension, const char *title, Sniff sniff) {
    // The extension also serves as the record's name and extension list. Export offers 256 colours
    // only, because the writers refuse any other mode.
    return {.type = type,
            .extension = extension,
            .osType = tag("TEXT"),
            .title = title,
            .names = extension,
            .extensions = extension,
            .defaultMode = COLORMODE_256COLOR,
            .exportModes = modeBit(COLORMODE_256COLOR),
            .route = kPalette,
            .probed = true,
            .sniff = sniff,
            .codec = &codec};
}

constexpr Format kFormats[] = {
    animation(IMAGEFILE_FLI, "fli", "FLI", hasMagic<kFliMagic>),
    animation(IMAGEFILE_FLC, "flc", "FLC", hasMagic<kFlcMagic>),
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::fli

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_createFli(FliFile **handle, const ImageSize *size, int speed, const char *path, int flc) {
    return guarded([&] { return fli::createFli(handle, size, speed, path, flc); });
}

VEK_EXPORT int imageRUX_appendFliFromMap(FliFile *handle, const unsigned char *map, const unsigned char *red,
                                         const unsigned char *green, const unsigned char *blue, int count,
                                         int stop) {
    // The three arrays and their count travel as one palette view, and the plain stop number
    // converts to a StopPoll that lasts for this call.
    return guarded([&] { return fli::appendFliFromMap(handle, map, {red, green, blue, count}, stop); });
}

VEK_EXPORT int imageRUX_appendFliFromRGB(FliFile *handle, const unsigned char *red, const unsigned char *green,
                                         const unsigned char *blue, int count, const unsigned char *image,
                                         int stop) {
    // Here the palette comes before the pixels, the reverse of the map variant.
    return guarded([&] { return fli::appendFliFromRGB(handle, {red, green, blue, count}, image, stop); });
}

VEK_EXPORT void imageRUX_completeFli(FliFile *handle) {
    // Nothing is returned, so a caller learns of no failure from this call.
    guardedVoid([&] { fli::completeFli(handle); });
}

}  // extern "C"

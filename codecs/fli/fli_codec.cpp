// The FLI/FLC entries of the codec table, and the exported movie writer.
#include "codecs/fli/fli.h"
#include "core/bytes.h"
#include "core/codec.h"
#include "core/guard.h"
#include "core/memory.h"

namespace vek::fli {
namespace {

bool flcType(int type) { return type == IMAGEFILE_FLC; }

int probe(const Source &source, int type) { return fli_isFliFile(source, type); }

int info(ImageSize *size, int *mode, int *, const char *name, int) { return fli_readFileInfo(size, mode, name); }

int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int packed, int stop) {
    return fli_readFileToMap(image, size, red, green, blue, count, name, packed, stop);
}

int writeRgb(const char *name, int type, const unsigned char *image, const ImageSize *size, int mode, int,
             int stop) {
    return fli_createFileFromRGB(name, image, size, mode, flcType(type), stop);
}

int writeMap(const char *name, int type, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    return fli_createFileFromMap(name, image, red, green, blue, count, size, mode, flcType(type), packed, stop);
}

}  // namespace

const Codec codec = {
    .name = "fli",
    .info = info,
    .readMap = readMap,
    .probe = probe,
    .writeRgb = writeRgb,
    .writeMap = writeMap,
};

namespace {

using namespace routes;

// The magic number follows the 32-bit file size.
template <uint16_t Magic>
bool hasMagic(std::span<const unsigned char> head) {
    ByteReader r(head);
    return r.le16(4) == Magic && r;
}

// The two types differ in their magic number; the writers make an FLC file for type 15.
constexpr Format animation(int type, const char *extension, const char *title, Sniff sniff) {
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
    return guarded([&] { return fli::appendFliFromMap(handle, map, red, green, blue, count, stop); });
}

VEK_EXPORT int imageRUX_appendFliFromRGB(FliFile *handle, const unsigned char *red, const unsigned char *green,
                                         const unsigned char *blue, int count, const unsigned char *image,
                                         int stop) {
    return guarded([&] { return fli::appendFliFromRGB(handle, red, green, blue, count, image, stop); });
}

VEK_EXPORT void imageRUX_completeFli(FliFile *handle) {
    guardedVoid([&] { fli::completeFli(handle); });
}

}  // extern "C"

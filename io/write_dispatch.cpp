// The writing entry points: route an image to the writer of its file type, write palette images
// that a palette writer cannot take through the true-colour path, and tag written files with
// their operating-system file type.
#include <cstring>

#include "color/convert.h"
#include "color/rows.h"
#include "core/guard.h"
#include "core/memory.h"
#include "core/stop.h"
#include "io/dispatch.h"
#include "io/write.h"
#include "io/registry.h"
#include "io/formats.h"
#include "io/row_file.h"
#include "vekimage/io.h"

namespace vek::dispatch {
namespace {

constexpr uint32_t kAnyCreator = 0x3F3F3F3F;  // "????"

void tagFile(const char *name, int type) {
    int osType = 0;
    if (registry::osFileType(&osType, type) == 0) host().fileNames->setFileType(name, 0, uint32_t(osType), kAnyCreator);
}

// The palette acceptance rule: a palette writer gets the map only when its palette fits the mode.
bool paletteFits(int mode, int count) {
    if (count < 0) return false;
    return (mode == COLORMODE_MONOCHROME && count < 3) || (mode == COLORMODE_16COLOR && count <= 16) ||
           (mode == COLORMODE_256COLOR && count <= 256);
}

// A size from the caller that an image can have (the product fits in memory).
bool imageSizeOk(const ImageSize *size, int64_t bytesPerPixel) {
    return checkedProduct(size->x, size->y, bytesPerPixel).has_value();
}

bool writesRgb(const Format &r) {
    return r.route.fromRgb == routes::FromRgb::RowFile ||
           (r.route.fromRgb == routes::FromRgb::Codec && r.codec && r.codec->writeRgb);
}

}  // namespace

int writeRgb(const char *name, int type, int mode, const ImageSize *size, const unsigned char *image, int stop) {
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    if (!size || !image) return IMAGE_ERR_BAD_ARG;
    if (!imageSizeOk(size, 3)) return IMAGE_ERR_NO_MEMORY;
    const Format &r = formats::of(type);
    if (!writesRgb(r)) return IMAGE_ERR_BAD_FORMAT;
    const int status = r.route.fromRgb == routes::FromRgb::RowFile
                           ? writeRowFile(name, type, size, image, stop)
                           : r.codec->writeRgb(name, type, image, size, mode, r.route.rgbQuality, stop);
    if (status == 0) tagFile(name, type);
    return status;
}

int extWriteRgb(const char *name, int type, int mode, const ImageSize *size, const unsigned char *image, int quality,
                int stop) {
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    const Format &r = formats::of(type);
    if (!r.route.callerQuality) return writeRgb(name, type, mode, size, image, stop);
    if (!size || !image) return IMAGE_ERR_BAD_ARG;
    if (!imageSizeOk(size, 3)) return IMAGE_ERR_NO_MEMORY;
    if (!writesRgb(r)) return IMAGE_ERR_BAD_FORMAT;
    return r.codec->writeRgb(name, type, image, size, mode, quality, stop);  // not tagged
}

namespace {

// Map or pack-byte image to RGB; the converted image is in rgb whatever the status.
int mapToRgb(HostBlock &rgb, const void *image, const ImageSize *size, const unsigned char *red,
             const unsigned char *green, const unsigned char *blue, bool packed, int stop) {
    unsigned char *converted = nullptr;
    const PaletteView palette{red, green, blue};
    const int status =
        packed ? packByteToRgb(&converted, static_cast<unsigned char *const *>(image), *size, palette, stop)
               : vek::mapToRgb(&converted, static_cast<const unsigned char *>(image), *size, palette, stop);
    rgb = HostBlock::adopt(converted);
    return status;
}

bool mapArgsOk(const ImageSize *size, const void *image, const unsigned char *red, const unsigned char *green,
               const unsigned char *blue) {
    return size && image && red && green && blue;
}

}  // namespace

// imageRUX_createFileFromMap (packed = false) and its pack-byte form (packed = true).
int writeMap(const char *name, int type, int mode, const ImageSize *size, const void *image,
             const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count, bool packed,
             int stop) {
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    if (!mapArgsOk(size, image, red, green, blue)) return IMAGE_ERR_BAD_ARG;
    if (!imageSizeOk(size, 3)) return IMAGE_ERR_NO_MEMORY;
    const Format &r = formats::of(type);
    if (paletteFits(mode, count) && (r.route.mapModes & routes::modeBit(mode))) {
        if (!r.codec || !r.codec->writeMap) return IMAGE_ERR_BAD_FORMAT;
        const int status = r.codec->writeMap(name, type, image, red, green, blue, count, size, mode, packed, stop);
        if (status == 0) tagFile(name, type);
        return status;
    }
    if (!writesRgb(r)) return IMAGE_ERR_BAD_FORMAT;
    HostBlock rgb;
    if (int status = mapToRgb(rgb, image, size, red, green, blue, packed, stop)) return status;
    return writeRgb(name, type, mode, size, rgb.data(), stop);
}

// imageRUX_extCreateFileFromMap, and the pack-byte images of vekImage_createFileFromBuffer.
int extWriteMap(const char *name, int type, int mode, const ImageSize *size, const void *image,
                const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count,
                bool packed, int quality, int stop) {
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    if (!mapArgsOk(size, image, red, green, blue)) return IMAGE_ERR_BAD_ARG;
    if (!imageSizeOk(size, 3)) return IMAGE_ERR_NO_MEMORY;
    const Format &r = formats::of(type);
    // Types with a map writer decide between it and the RGB path in writeMap; the others write
    // through RGB with the caller's quality.
    if (r.route.mapModes != 0 && (packed || paletteFits(mode, count)))
        return writeMap(name, type, mode, size, image, red, green, blue, count, packed, stop);
    if (!writesRgb(r)) return IMAGE_ERR_BAD_FORMAT;
    HostBlock rgb;
    if (int status = mapToRgb(rgb, image, size, red, green, blue, packed, stop)) return status;
    return extWriteRgb(name, type, mode, size, rgb.data(), quality, stop);
}

namespace {

int writeBitmap(const char *name, int type, const ImageSize *size, const void *image, int rle, int stop) {
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    if (!size || !image) return IMAGE_ERR_BAD_ARG;
    if (!imageSizeOk(size, 1)) return IMAGE_ERR_NO_MEMORY;
    const Format &r = formats::of(type);
    if (r.route.fromBitmap) {
        if (!r.codec || !r.codec->writeBitmap) return IMAGE_ERR_BAD_FORMAT;
        return r.codec->writeBitmap(name, type, image, rle, size, stop);  // not tagged
    }
    // Other types take the bitmap as a two-colour map: 0 white, 1 black (a set bit is dark).
    static const unsigned char kRed[2] = {255, 0}, kGreen[2] = {255, 0}, kBlue[2] = {255, 0};
    Scratch map = Scratch::tagged(tag("BMPm"), *checkedProduct(size->x, size->y) + 1);
    if (!map) return IMAGE_ERR_NO_MEMORY;
    if (int status = bitmapToByteMap(map.data(), image, *size, rle != 0)) return status;
    return writeMap(name, type, COLORMODE_MONOCHROME, size, map.data(), kRed, kGreen, kBlue, 2, false, stop);
}

int writeBuffer(const char *name, int type, int mode, const ImageSize *size, const void *image, int format,
                const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count,
                int quality, int stop) {
    switch (format) {
    case IMAGEFORMAT_BITMAP:
    case IMAGEFORMAT_RLEBITMAP: return writeBitmap(name, type, size, image, format == IMAGEFORMAT_RLEBITMAP, stop);
    case IMAGEFORMAT_BYTEMAP:
    case IMAGEFORMAT_GREYSCALE:
        return extWriteMap(name, type, mode, size, image, red, green, blue, count, false, quality, stop);
    case IMAGEFORMAT_RGB:
        return extWriteRgb(name, type, mode, size, static_cast<const unsigned char *>(image), quality, stop);
    case IMAGEFORMAT_RGBINTERLEAVED: {
        // The writers take row-planar RGB: rearrange into a scratch copy.
        if (!size || !image) return IMAGE_ERR_BAD_ARG;
        auto bytes = checkedProduct(size->x, size->y, 3);
        if (!bytes) return IMAGE_ERR_NO_MEMORY;
        Scratch planar = Scratch::tagged(tag("RGBi"), *bytes + 1);
        if (!planar) return IMAGE_ERR_NO_MEMORY;
        const size_t x = size_t(size->x);
        const auto *in = static_cast<const unsigned char *>(image);
        for (size_t row = 0; row < size_t(size->y); ++row) {
            const unsigned char *src = in + row * 3 * x;
            unsigned char *dst = planar.data() + row * 3 * x;
            for (size_t i = 0; i < x; ++i) {
                dst[i] = src[3 * i];
                dst[x + i] = src[3 * i + 1];
                dst[2 * x + i] = src[3 * i + 2];
            }
        }
        return extWriteRgb(name, type, mode, size, planar.data(), quality, stop);
    }
    case IMAGEFORMAT_PACKBYTE:
        return extWriteMap(name, type, mode, size, image, red, green, blue, count, true, quality, stop);
    default: return IMAGE_ERR_BAD_ARG;  // RGBA and unknown formats
    }
}

}  // namespace

int writeRowFile(const char *name, int type, const ImageSize *size, const unsigned char *image, int stop) {
    int status = 0;
    ImageFile *file = rowfile::create(&status, name, nullptr, size, type);
    if (!file) return status;
    // Targa files are created with their bottom row first.
    const bool bottomUp = rowfile::origin(file) == 2;
    const int32_t y = size->y;
    const size_t x = size_t(size->x);
    StopPoll poll(stop);
    int answer = 0;
    bool failed = false;
    for (int32_t i = 0; i < y; ++i) {
        if ((answer = poll.progress(y, i))) break;
        const unsigned char *row = image + size_t(bottomUp ? y - 1 - i : i) * 3 * x;
        if (rowfile::putRow(file, row, row + x, row + 2 * x) != 0) {
            failed = true;
            break;
        }
    }
    // The close completes the file (libtiff writes its directory then), so its failure counts.
    if (rowfile::close(file) != 0) failed = true;
    if (answer) return answer;
    return failed ? IMAGE_ERROR : 0;
}

}  // namespace vek::dispatch

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_createFileFromRGB(const char *name, int type, int mode, const ImageSize *size,
                                          const unsigned char *image, int stop) {
    return guarded([&] { return dispatch::writeRgb(name, type, mode, size, image, stop); });
}

VEK_EXPORT int imageRUX_extCreateFileFromRGB(const char *name, int type, int mode, const ImageSize *size,
                                             const unsigned char *image, int quality, int stop) {
    return guarded([&] { return dispatch::extWriteRgb(name, type, mode, size, image, quality, stop); });
}

VEK_EXPORT int imageRUX_createFileFromMap(const char *name, int type, int mode, const ImageSize *size,
                                          const unsigned char *image, const unsigned char *red,
                                          const unsigned char *green, const unsigned char *blue, int count,
                                          int stop) {
    return guarded(
        [&] { return dispatch::writeMap(name, type, mode, size, image, red, green, blue, count, false, stop); });
}

VEK_EXPORT int imageRUX_extCreateFileFromMap(const char *name, int type, int mode, const ImageSize *size,
                                             const unsigned char *image, const unsigned char *red,
                                             const unsigned char *green, const unsigned char *blue, int count,
                                             int quality, int stop) {
    return guarded([&] {
        return dispatch::extWriteMap(name, type, mode, size, image, red, green, blue, count, false, quality, stop);
    });
}

VEK_EXPORT int vekImage_createFileFromBitMap(const char *name, int type, const ImageSize *size, const void *image,
                                             int rle, const unsigned char *, const unsigned char *, int stop) {
    return guarded([&] { return dispatch::writeBitmap(name, type, size, image, rle, stop); });
}

VEK_EXPORT int vekImage_createFileFromBuffer(const char *name, int type, int mode, const ImageSize *size,
                                             const void *image, int format, const unsigned char *red,
                                             const unsigned char *green, const unsigned char *blue, int count,
                                             int quality, int stop) {
    return guarded([&] {
        return dispatch::writeBuffer(name, type, mode, size, image, format, red, green, blue, count, quality, stop);
    });
}

}  // extern "C"

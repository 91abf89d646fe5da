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
#include "io/formats.h"
#include "io/registry.h"
#include "io/row_file.h"
#include "io/statuses.h"
#include "vekimage/io.h"

namespace vek::dispatch {
namespace {

constexpr uint32_t kAnyCreator = 0x3F3F3F3F;  // "????"

// The tag is best effort: when the registry has no operating-system type for this code nothing is
// set, and the outcome of the tagging does not reach the caller's status.
void tagFile(const char *name, int type) {
    int osType = 0;
    if (registry::osFileType(&osType, type) == 0) host().fileNames->setFileType(name, 0, uint32_t(osType), kAnyCreator);
}

// The palette acceptance rule: a palette writer gets the map only when its palette fits the mode.
bool paletteFits(int mode, int count) {
    // A negative count has to be turned away first, because it would pass each of the upper bounds
    // below. A count of 0 fits all three modes; 2 fits monochrome and 3 does not; 17 colours in
    // 16-colour mode do not fit.
    if (count < 0) return false;
    return (mode == COLORMODE_MONOCHROME && count < 3) || (mode == COLORMODE_16COLOR && count <= 16) ||
           (mode == COLORMODE_256COLOR && count <= 256);
}

// The caller's arguments of a write: a name (IMAGE_ERR_CANNOT_OPEN), a size and a picture
// (IMAGE_ERR_BAD_ARG) and, for a map, its palette arrays; a size an image can have (the product
// fits in memory; IMAGE_ERR_NO_MEMORY).
int checkRequest(const WriteRequest &w, int64_t bytesPerPixel, bool palette) {
    if (!w.name) return IMAGE_ERR_CANNOT_OPEN;
    if (!w.size || !w.image) return IMAGE_ERR_BAD_ARG;
    if (palette && (!w.palette.red || !w.palette.green || !w.palette.blue)) return IMAGE_ERR_BAD_ARG;
    return checkedProduct(w.size->x, w.size->y, bytesPerPixel) ? 0 : IMAGE_ERR_NO_MEMORY;
}

bool writesRgb(const Format &f) {
    return f.route.fromRgb == routes::FromRgb::RowFile ||
           (f.route.fromRgb == routes::FromRgb::Codec && f.codec && f.codec->writeRgb);
}

// The request with the pixels of another form.
WriteRequest withImage(const WriteRequest &w, const void *image, bool packed) {
    WriteRequest changed = w;
    changed.image = image;
    changed.packed = packed;
    return changed;
}

// A map or pack-byte image to RGB; the converted image is in rgb whatever the status.
int mapToRgb(HostBlock &rgb, const WriteRequest &w) {
    unsigned char *converted = nullptr;
    const int status =
        w.packed ? packByteToRgb(&converted, static_cast<unsigned char *const *>(w.image), *w.size, w.palette, w.stop)
                 : vek::mapToRgb(&converted, static_cast<const unsigned char *>(w.image), *w.size, w.palette, w.stop);
    rgb = HostBlock::adopt(converted);
    return status;
}

}  // namespace

int writeRgb(const WriteRequest &request) {
    if (int bad = checkRequest(request, 3, false)) return bad;
    const Format &f = formats::of(request.type);
    if (!writesRgb(f)) return IMAGE_ERR_BAD_FORMAT;
    WriteRequest w = request;
    w.quality = f.route.rgbQuality;
    const int status = f.route.fromRgb == routes::FromRgb::RowFile ? writeRowFile(w) : f.codec->writeRgb(w);
    if (status == 0) tagFile(w.name, w.type);
    return status;
}

int extWriteRgb(const WriteRequest &request) {
    if (!request.name) return IMAGE_ERR_CANNOT_OPEN;
    const Format &f = formats::of(request.type);
    if (!f.route.callerQuality) return writeRgb(request);
    if (int bad = checkRequest(request, 3, false)) return bad;
    if (!writesRgb(f)) return IMAGE_ERR_BAD_FORMAT;
    return f.codec->writeRgb(request);  // not tagged
}

// imageRUX_createFileFromMap (packed false) and its pack-byte form (packed true).
int writeMap(const WriteRequest &request) {
    if (int bad = checkRequest(request, 3, true)) return bad;
    const Format &f = formats::of(request.type);
    if (paletteFits(request.mode, request.palette.count) && (f.route.mapModes & routes::modeBit(request.mode))) {
        if (!f.codec || !f.codec->writeMap) return IMAGE_ERR_BAD_FORMAT;
        const int status = f.codec->writeMap(request);
        if (status == 0) tagFile(request.name, request.type);
        return status;
    }
    if (!writesRgb(f)) return IMAGE_ERR_BAD_FORMAT;
    HostBlock rgb;
    if (int status = mapToRgb(rgb, request)) return status;
    return writeRgb(withImage(request, rgb.data(), false));
}

// imageRUX_extCreateFileFromMap, and the pack-byte images of vekImage_createFileFromBuffer.
int extWriteMap(const WriteRequest &request) {
    if (int bad = checkRequest(request, 3, true)) return bad;
    const Format &f = formats::of(request.type);
    // Types with a map writer decide between it and the RGB path in writeMap; the others write
    // through RGB with the caller's quality.
    if (f.route.mapModes != 0 && (request.packed || paletteFits(request.mode, request.palette.count)))
        return writeMap(request);
    if (!writesRgb(f)) return IMAGE_ERR_BAD_FORMAT;
    HostBlock rgb;
    if (int status = mapToRgb(rgb, request)) return status;
    return extWriteRgb(withImage(request, rgb.data(), false));
}

int writeBitmap(const WriteRequest &request) {
    if (int bad = checkRequest(request, 1, false)) return bad;
    const Format &f = formats::of(request.type);
    if (f.route.fromBitmap) {
        if (!f.codec || !f.codec->writeBitmap) return IMAGE_ERR_BAD_FORMAT;
        return f.codec->writeBitmap(request);  // not tagged
    }
    // Other types take the bitmap as a two-colour map: 0 white, 1 black (a set bit is dark).
    static const unsigned char kRed[2] = {255, 0}, kGreen[2] = {255, 0}, kBlue[2] = {255, 0};
    const ImageSize &size = *request.size;
    Scratch map = Scratch::tagged(tag("BMPm"), *checkedProduct(size.x, size.y) + 1);
    if (!map) return IMAGE_ERR_NO_MEMORY;
    if (int status = bitmapToByteMap(map.data(), request.image, size, request.packed)) return status;
    WriteRequest w = withImage(request, map.data(), false);
    w.mode = COLORMODE_MONOCHROME;
    w.palette = {kRed, kGreen, kBlue, 2};
    return writeMap(w);
}

namespace {

// Pixel-interleaved RGB rearranged into a row-planar scratch copy for the writers.
int writeInterleaved(const WriteRequest &request) {
    if (!request.size || !request.image) return IMAGE_ERR_BAD_ARG;
    const ImageSize &size = *request.size;
    auto bytes = checkedProduct(size.x, size.y, 3);
    if (!bytes) return IMAGE_ERR_NO_MEMORY;
    Scratch planar = Scratch::tagged(tag("RGBi"), *bytes + 1);
    if (!planar) return IMAGE_ERR_NO_MEMORY;
    const size_t x = size_t(size.x);
    const auto *in = static_cast<const unsigned char *>(request.image);
    for (size_t row = 0; row < size_t(size.y); ++row) {
        unsigned char *dst = planar.data() + row * 3 * x;
        splitPixels(in + row * 3 * x, dst, dst + x, dst + 2 * x, x);
    }
    return extWriteRgb(withImage(request, planar.data(), false));
}

int writeBuffer(const WriteRequest &request, int format) {
    switch (format) {
    case IMAGEFORMAT_BITMAP:
    case IMAGEFORMAT_RLEBITMAP: return writeBitmap(withImage(request, request.image, format == IMAGEFORMAT_RLEBITMAP));
    case IMAGEFORMAT_BYTEMAP:
    case IMAGEFORMAT_GREYSCALE: return extWriteMap(withImage(request, request.image, false));
    case IMAGEFORMAT_RGB: return extWriteRgb(request);
    case IMAGEFORMAT_RGBINTERLEAVED: return writeInterleaved(request);
    case IMAGEFORMAT_PACKBYTE: return extWriteMap(withImage(request, request.image, true));
    default: return IMAGE_ERR_BAD_ARG;  // RGBA and unknown formats
    }
}

}  // namespace

int writeRowFile(const WriteRequest &request) {
    int status = 0;
    const ImageSize *size = request.size;
    ImageFile *file = rowfile::create(&status, request.name, nullptr, size, request.type);
    if (!file) return status;
    // Targa files are created with their bottom row first.
    const bool bottomUp = rowfile::origin(file) == 2;
    const int32_t y = size->y;
    const size_t x = size_t(size->x);
    int answer = 0;
    bool failed = false;
    for (int32_t i = 0; i < y; ++i) {
        if ((answer = request.stop.progress(y, i))) break;
        const unsigned char *row = request.rgb() + size_t(bottomUp ? y - 1 - i : i) * 3 * x;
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

namespace {

// A write with the status it reports.
template <class Write>
int written(Write &&write, const WriteRequest &request) {
    return dispatch::reported(request, write, dispatch::writeStatus);
}

}  // namespace

extern "C" {

VEK_EXPORT int imageRUX_createFileFromRGB(const char *name, int type, int mode, const ImageSize *size,
                                          const unsigned char *image, int stop) {
    return guarded([&] { return written(dispatch::writeRgb, {name, type, mode, size, image, {}, 0, false, stop}); });
}

VEK_EXPORT int imageRUX_extCreateFileFromRGB(const char *name, int type, int mode, const ImageSize *size,
                                             const unsigned char *image, int quality, int stop) {
    return guarded(
        [&] { return written(dispatch::extWriteRgb, {name, type, mode, size, image, {}, quality, false, stop}); });
}

VEK_EXPORT int imageRUX_createFileFromMap(const char *name, int type, int mode, const ImageSize *size,
                                          const unsigned char *image, const unsigned char *red,
                                          const unsigned char *green, const unsigned char *blue, int count,
                                          int stop) {
    return guarded([&] {
        return written(dispatch::writeMap, {name, type, mode, size, image, {red, green, blue, count}, 0, false, stop});
    });
}

VEK_EXPORT int imageRUX_extCreateFileFromMap(const char *name, int type, int mode, const ImageSize *size,
                                             const unsigned char *image, const unsigned char *red,
                                             const unsigned char *green, const unsigned char *blue, int count,
                                             int quality, int stop) {
    return guarded([&] {
        return written(dispatch::extWriteMap,
                       {name, type, mode, size, image, {red, green, blue, count}, quality, false, stop});
    });
}

VEK_EXPORT int vekImage_createFileFromBitMap(const char *name, int type, const ImageSize *size, const void *image,
                                             int rle, const unsigned char *, const unsigned char *, int stop) {
    return guarded([&] { return written(dispatch::writeBitmap, {name, type, 0, size, image, {}, 0, rle != 0, stop}); });
}

VEK_EXPORT int vekImage_createFileFromBuffer(const char *name, int type, int mode, const ImageSize *size,
                                             const void *image, int format, const unsigned char *red,
                                             const unsigned char *green, const unsigned char *blue, int count,
                                             int quality, int stop) {
    return guarded([&] {
        const WriteRequest w{name, type, mode, size, image, {red, green, blue, count}, quality, false, stop};
        return written([format](const WriteRequest &r) { return dispatch::writeBuffer(r, format); }, w);
    });
}

}  // extern "C"

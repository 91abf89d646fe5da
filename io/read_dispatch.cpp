// The reading entry points: resolve the file type, route to the format's reader, turn palette
// results into true colour and scale to a requested size.
#include <algorithm>
#include <cstring>

#include "color/convert.h"
#include "color/rows.h"
#include "core/guard.h"
#include "core/memory.h"
#include "core/stop.h"
#include "geometry/resize.h"
#include "io/dispatch.h"
#include "io/formats.h"
#include "io/registry.h"
#include "io/row_file.h"
#include "io/statuses.h"
#include "vekimage/io.h"

namespace vek::dispatch {

int resolveType(const char *name, int type) {
    if (type >= 0) return type;
    type = registry::typeFromExtension(name);
    if (type < 0) type = registry::typeFromFile(name);
    return type;
}

namespace {

bool sameSize(const ImageSize &a, const ImageSize &b) { return a.x == b.x && a.y == b.y; }

// The request with its type resolved; a negative type when neither the name nor the content
// tells.
ReadRequest resolved(const ReadRequest &request) {
    ReadRequest r = request;
    r.type = resolveType(request.source.path, request.type);
    return r;
}

// A map reader's picture: its size, palette and count go where the caller's result says.
ReadResult mapResult(const ReadResult &out) {
    return ReadResult{.size = out.size, .palette = out.palette, .count = out.count};
}

// The RGB image of a file at its own size, read with the codec of its record.
int readCodecRgb(const ReadRequest &request, const Format &f, ImageOwner &rgb, ImageSize &size) {
    const Codec *c = f.codec;
    if (!c) return IMAGE_ERR_BAD_FORMAT;
    bool trueColour = f.route.toRgb == routes::ToRgb::Rgb;
    if (f.route.toRgb == routes::ToRgb::ByInfoMode) {
        // The info reader leaves the mode at 0 for depths it does not know; the map reader then
        // answers for the file.
        int mode = 0;
        ImageSize ignored{};
        ReadResult info{.size = &ignored, .mode = &mode};
        if (c->info) c->info(request, info);
        trueColour = mode == COLORMODE_RGB;
    }
    ReadResult read{.size = &size};
    if (trueColour) {
        if (!c->readRgb) return IMAGE_ERR_BAD_FORMAT;
        if (int status = c->readRgb(request, read)) return status;
        rgb.hold(read.picture.release(), size, IMAGEFORMAT_RGB);
        return 0;
    }
    if (!c->readMap) return IMAGE_ERR_BAD_FORMAT;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    read.palette = {red, green, blue};
    read.count = &count;
    ReadRequest plain = request;
    plain.packed = false;
    // A reader stopped part way may hold the rows it made; that map is released with `read`.
    if (int status = c->readMap(plain, read)) return status;
    if (f.route.toRgb == routes::ToRgb::MapOrRgb && count == 0) {
        rgb.hold(read.picture.release(), size, IMAGEFORMAT_RGB);  // the reader delivered true colour
        return 0;
    }
    unsigned char *converted = nullptr;
    const int converting = mapToRgb(&converted, static_cast<const unsigned char *>(read.picture.get()), size,
                                    {red, green, blue}, request.stop);
    rgb.hold(converted, size, IMAGEFORMAT_RGB);
    if (converting != 0) rgb.reset();
    return converting;
}

int rowFileOf(const ReadRequest &request, ReadResult &out, const ImageSize *requested);

int infoOf(const ReadRequest &request, ReadResult &out) {
    if (request.source.missing()) return IMAGE_ERR_CANNOT_OPEN;
    const ReadRequest r = resolved(request);
    if (r.type < 0) return IMAGE_ERR_BAD_FORMAT;
    if (out.origin) *out.origin = 0;
    const Format &f = formats::of(r.type);
    switch (f.route.info) {
    case routes::Info::RowFile: {
        int status = 0;
        rowfile::Handle file(rowfile::open(&status, nullptr, r.source.path));
        if (!file) return status;
        if (out.size) *out.size = file->fileSize;
        if (out.mode) *out.mode = COLORMODE_RGB;
        if (out.origin) *out.origin = rowfile::origin(file.get());
        return 0;
    }
    case routes::Info::Codec:
        if (f.codec && f.codec->info) return f.codec->info(r, out);
        return IMAGE_ERR_BAD_FORMAT;
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

int rgbOf(const ReadRequest &request, ReadResult &out, const ImageSize *requested) {
    if (request.source.missing()) return IMAGE_ERR_CANNOT_OPEN;
    const ReadRequest r = resolved(request);
    if (r.type < 0) return IMAGE_ERR_BAD_FORMAT;
    const Format &f = formats::of(r.type);
    if (f.route.toRgb == routes::ToRgb::None) return IMAGE_ERR_BAD_FORMAT;
    if (f.route.toRgb == routes::ToRgb::RowFile) return rowFileOf(r, out, requested);

    ImageOwner rgb;
    ImageSize read{};
    // A reader that fails or stops hands nothing on, even if it made some rows.
    if (int status = readCodecRgb(r, f, rgb, read)) return status;
    if (!requested || sameSize(*requested, read)) {
        out.picture.hold(rgb.release(), read, IMAGEFORMAT_RGB);
        if (out.size) *out.size = read;
        return 0;
    }
    unsigned char *scaled = nullptr;
    const int status = resize(&scaled, requested, static_cast<const unsigned char *>(rgb.get()), &read, r.stop);
    // After a stop the partly scaled image goes to the caller with the stop answer.
    out.picture.hold(scaled, *requested, IMAGEFORMAT_RGB);
    if (scaled && out.size) *out.size = *requested;
    return status;
}

int mapOf(const ReadRequest &request, ReadResult &out) {
    if (!out.size || !out.palette.red || !out.palette.green || !out.palette.blue || !out.count)
        return IMAGE_ERR_BAD_ARG;
    if (request.source.missing()) return IMAGE_ERR_CANNOT_OPEN;
    const ReadRequest r = resolved(request);
    if (r.type < 0) return IMAGE_ERR_BAD_FORMAT;
    const Format &f = formats::of(r.type);
    if (f.route.toMap == routes::ToMap::None || !f.codec || !f.codec->readMap) return IMAGE_ERR_BAD_FORMAT;
    if (f.route.toMap == routes::ToMap::CallerPacked || !r.packed) return f.codec->readMap(r, out);
    // The reader makes plain maps only: its map is packed here, so that the caller gets the
    // pack-byte rows it asked for rather than a map it would take for a row table.
    ReadRequest plain = r;
    plain.packed = false;
    ReadResult map = mapResult(out);
    if (int status = f.codec->readMap(plain, map)) return status;
    unsigned char **rows = nullptr;
    if (int packing = mapToPackByte(&rows, static_cast<const unsigned char *>(map.picture.get()), *out.size))
        return packing;
    out.picture.hold(rows, *out.size, IMAGEFORMAT_PACKBYTE);
    return 0;
}

int bitmapOf(const ReadRequest &request, ReadResult &out) {
    if (!out.size) return IMAGE_ERR_BAD_ARG;
    if (request.source.missing()) return IMAGE_ERR_CANNOT_OPEN;
    const ReadRequest r = resolved(request);
    if (r.type < 0) return IMAGE_ERR_BAD_FORMAT;
    const Format &f = formats::of(r.type);
    if (!f.route.toBitmap || !f.codec || !f.codec->readBitmap) return IMAGE_ERR_BAD_FORMAT;
    return f.codec->readBitmap(r, out);
}

// The first `done` of `height` rows, held in file order at the top of the picture, moved to where a
// file stored from the bottom puts them (file row i at picture row height - 1 - i); the rows above
// them are zero.
void placeBottomUp(unsigned char *picture, size_t rowBytes, int32_t height, int32_t done) {
    for (int32_t i = 0, j = done - 1; i < j; ++i, --j)
        std::swap_ranges(picture + size_t(i) * rowBytes, picture + size_t(i + 1) * rowBytes,
                         picture + size_t(j) * rowBytes);
    const size_t empty = size_t(height - done) * rowBytes;
    std::memmove(picture + empty, picture, size_t(done) * rowBytes);
    std::memset(picture, 0, empty);
}

int rowFileOf(const ReadRequest &request, ReadResult &out, const ImageSize *requested) {
    int status = 0;
    rowfile::Handle file(rowfile::open(&status, requested, request.source.path));
    if (!file) return status;  // nothing allocated; the pointer stays null
    const ImageSize s = file->imageSize;
    auto bytes = checkedProduct(s.x, s.y, 3);
    if (!bytes || *bytes > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    // Rows are kept in file order in a block that grows as they come (zeroed: a back end may leave
    // the planes of a row it cannot decode as they were), so a file whose data end early costs
    // only the rows it delivered.
    GrowingBlock block(*bytes);
    const size_t rowBytes = 3 * size_t(s.x);
    int32_t done = 0;
    bool stopped = false;
    for (; done < s.y; ++done) {
        if (request.stop.progress(s.y, done)) {
            stopped = true;
            break;
        }
        if (!block.reserve((size_t(done) + 1) * rowBytes)) return IMAGE_ERR_NO_MEMORY;
        unsigned char *row = block.data() + size_t(done) * rowBytes;
        if (int failed = rowfile::getRow(file.get(), row, row + s.x, row + 2 * size_t(s.x))) return failed;
    }
    auto *picture = static_cast<unsigned char *>(block.release());
    if (!picture) return IMAGE_ERR_NO_MEMORY;
    // A file stored from the bottom: file row i is picture row y - 1 - i.
    if (rowfile::origin(file.get()) == 2) placeBottomUp(picture, rowBytes, s.y, done);
    // After a stop the caller owns the partly filled image (status 1, pointer set).
    out.picture.hold(picture, s, IMAGEFORMAT_RGB);
    if (out.size) *out.size = s;
    return stopped ? stopStatus(OnStop::One, 1) : 0;
}

// A read with the status it reports.
template <class Read>
int reportedRead(const ReadRequest &request, Read &&read) {
    return reported(request, read, [&](int status) { return readStatus(status, request); });
}

}  // namespace

int readInfo(const ReadRequest &request, ReadResult &out) {
    return reportedRead(request, [&](const ReadRequest &r) { return infoOf(r, out); });
}

int readToRgb(const ReadRequest &request, ReadResult &out, const ImageSize *requested) {
    return reportedRead(request, [&](const ReadRequest &r) { return rgbOf(r, out, requested); });
}

int readToMap(const ReadRequest &request, ReadResult &out) {
    return reportedRead(request, [&](const ReadRequest &r) { return mapOf(r, out); });
}

int readToBitmap(const ReadRequest &request, ReadResult &out) {
    return reportedRead(request, [&](const ReadRequest &r) { return bitmapOf(r, out); });
}

int readRowFile(const ReadRequest &request, ReadResult &out, const ImageSize *requested) {
    return reportedRead(request, [&](const ReadRequest &r) { return rowFileOf(r, out, requested); });
}

}  // namespace vek::dispatch

using namespace vek;

namespace {

// The caller's image pointer gets what the result holds: the picture of a read that succeeded,
// or the rows a stopped read hands over; null otherwise.
template <class T>
int handOver(T **image, ReadResult &out, int status) {
    *image = static_cast<T *>(out.picture.release());
    return status;
}

}  // namespace

extern "C" {

VEK_EXPORT int imageRUX_readFileInfo(ImageSize *size, int *mode, int *origin, const char *name, int type) {
    return guarded([&] {
        ReadResult out{.size = size, .mode = mode, .origin = origin};
        return dispatch::readInfo({name, type}, out);
    });
}

VEK_EXPORT int imageRUX_readFileToRGB(unsigned char **image, ImageSize *size, const char *name, int type,
                                      const ImageSize *requested, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return guarded([&] {
        ReadResult out{.size = size};
        return handOver(image, out, dispatch::readToRgb({name, type, false, stop}, out, requested));
    });
}

VEK_EXPORT int vekImage_extReadFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                                         unsigned char *blue, int *count, const char *name, int type, int packed,
                                         int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return guarded([&] {
        ReadResult out{.size = size, .palette = {red, green, blue}, .count = count};
        return handOver(image, out, dispatch::readToMap({name, type, packed != 0, stop}, out));
    });
}

VEK_EXPORT int imageRUX_readFileToMap(unsigned char **image, ImageSize *size, unsigned char *red,
                                      unsigned char *green, unsigned char *blue, int *count, const char *name,
                                      int type, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return guarded([&] {
        ReadResult out{.size = size, .palette = {red, green, blue}, .count = count};
        return handOver(image, out, dispatch::readToMap({name, type, false, stop}, out));
    });
}

VEK_EXPORT int vekImage_readFileToBitMap(void **image, ImageSize *size, const char *name, int type, int rle,
                                         int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return guarded([&] {
        ReadResult out{.size = size};
        return handOver(image, out, dispatch::readToBitmap({name, type, rle != 0, stop}, out));
    });
}

}  // extern "C"

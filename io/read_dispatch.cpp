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
#include "io/read.h"
#include "io/registry.h"
#include "io/formats.h"
#include "io/row_file.h"
#include "vekimage/io.h"

namespace vek::dispatch {

int resolveType(const char *name, int type) {
    if (type >= 0) return type;
    type = registry::typeFromExtension(name);
    if (type < 0) type = registry::typeFromFile(name);
    return type;
}

int readInfo(ImageSize *size, int *mode, int *origin, const char *name, int type) {
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    type = resolveType(name, type);
    if (type < 0) return IMAGE_ERR_BAD_FORMAT;
    if (origin) *origin = 0;
    const Format &r = formats::of(type);
    switch (r.route.info) {
    case routes::Info::RowFile: {
        int status = 0;
        rowfile::Handle file(rowfile::open(&status, nullptr, name));
        if (!file) return status;
        if (size) *size = file->fileSize;
        if (mode) *mode = COLORMODE_RGB;
        if (origin) *origin = rowfile::origin(file.get());
        return 0;
    }
    case routes::Info::Codec:
        if (r.codec && r.codec->info) return r.codec->info(size, mode, origin, name, type);
        return IMAGE_ERR_BAD_FORMAT;
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

namespace {

bool sameSize(const ImageSize &a, const ImageSize &b) { return a.x == b.x && a.y == b.y; }

// The RGB image of a file at its own size, read with the codec of its route.
int readCodecRgb(HostBlock &rgb, ImageSize &size, const Format &r, const char *name, int type, int stop) {
    const Codec *c = r.codec;
    if (!c) return IMAGE_ERR_BAD_FORMAT;
    bool trueColour = r.route.toRgb == routes::ToRgb::Rgb;
    if (r.route.toRgb == routes::ToRgb::ByInfoMode) {
        // The info reader leaves the mode at 0 for depths it does not know; the map reader then
        // answers for the file.
        int mode = 0;
        if (c->info) {
            ImageSize ignored{};
            c->info(&ignored, &mode, nullptr, name, type);
        }
        trueColour = mode == COLORMODE_RGB;
    }
    if (trueColour) {
        if (!c->readRgb) return IMAGE_ERR_BAD_FORMAT;
        unsigned char *image = nullptr;
        const int status = c->readRgb(&image, &size, name, type, stop);
        rgb = HostBlock::adopt(image);
        if (status != 0) rgb.reset();
        return status;
    }
    if (!c->readMap) return IMAGE_ERR_BAD_FORMAT;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    void *handed = nullptr;
    const int status = c->readMap(&handed, &size, red, green, blue, &count, name, type, 0, stop);
    // A reader stopped part way may hand the rows it made; that map is released here.
    HostBlock map = HostBlock::adopt(handed);
    if (status != 0) return status;
    if (r.route.toRgb == routes::ToRgb::MapOrRgb && count == 0) {
        rgb = std::move(map);  // the reader delivered true colour
        return 0;
    }
    unsigned char *converted = nullptr;
    const int converting = mapToRgb(&converted, map.data(), size, {red, green, blue}, stop);
    rgb = HostBlock::adopt(converted);
    if (converting != 0) rgb.reset();
    return converting;
}

}  // namespace

int readToRgb(unsigned char **image, ImageSize *size, const char *name, int type, const ImageSize *requested,
              int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    type = resolveType(name, type);
    if (type < 0) return IMAGE_ERR_BAD_FORMAT;
    const Format &r = formats::of(type);
    if (r.route.toRgb == routes::ToRgb::None) return IMAGE_ERR_BAD_FORMAT;
    if (r.route.toRgb == routes::ToRgb::RowFile) return readRowFile(image, size, name, requested, stop);

    HostBlock rgb;
    ImageSize read{};
    // A reader that fails or stops hands nothing on, even if it made some rows.
    if (int status = readCodecRgb(rgb, read, r, name, type, stop)) return status;
    if (!requested || sameSize(*requested, read)) {
        *image = static_cast<unsigned char *>(rgb.release());
        if (size) *size = read;
        return 0;
    }
    unsigned char *scaled = nullptr;
    const int status = resize(&scaled, requested, rgb.data(), &read, stop);
    // After a stop the partly scaled image goes to the caller with the stop answer.
    *image = scaled;
    if (scaled && size) *size = *requested;
    return status;
}

namespace {

int readToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
              int *count, const char *name, int type, int packed, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    if (!size || !red || !green || !blue || !count) return IMAGE_ERR_BAD_ARG;
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    type = resolveType(name, type);
    if (type < 0) return IMAGE_ERR_BAD_FORMAT;
    const Format &r = formats::of(type);
    if (r.route.toMap == routes::ToMap::None || !r.codec || !r.codec->readMap) return IMAGE_ERR_BAD_FORMAT;
    if (r.route.toMap == routes::ToMap::CallerPacked || !packed)
        return r.codec->readMap(image, size, red, green, blue, count, name, type, packed, stop);
    // The reader makes plain maps only: its map is packed here, so that the caller gets the
    // pack-byte rows it asked for rather than a map it would take for a row table.
    void *handed = nullptr;
    const int status = r.codec->readMap(&handed, size, red, green, blue, count, name, type, 0, stop);
    HostBlock map = HostBlock::adopt(handed);
    if (status != 0) return status;
    unsigned char **rows = nullptr;
    if (int packing = mapToPackByte(&rows, map.data(), *size)) return packing;
    *image = rows;
    return 0;
}

int readToBitmap(void **image, ImageSize *size, const char *name, int type, int rle, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    if (!size) return IMAGE_ERR_BAD_ARG;
    if (!name) return IMAGE_ERR_CANNOT_OPEN;
    type = resolveType(name, type);
    if (type < 0) return IMAGE_ERR_BAD_FORMAT;
    const Format &r = formats::of(type);
    if (!r.route.toBitmap || !r.codec || !r.codec->readBitmap) return IMAGE_ERR_BAD_FORMAT;
    return r.codec->readBitmap(image, size, rle, name, type, stop);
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

}  // namespace

int readRowFile(unsigned char **image, ImageSize *size, const char *name, const ImageSize *requested, int stop) {
    int status = 0;
    rowfile::Handle file(rowfile::open(&status, requested, name));
    if (!file) return status;  // nothing allocated; the pointer stays null
    const ImageSize s = file->imageSize;
    auto bytes = checkedProduct(s.x, s.y, 3);
    if (!bytes || *bytes > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    // Rows are kept in file order in a block that grows as they come (zeroed: a back end may leave
    // the planes of a row it cannot decode as they were), so a file whose data end early costs
    // only the rows it delivered.
    GrowingBlock block(*bytes);
    const size_t rowBytes = 3 * size_t(s.x);
    StopPoll poll(stop);
    int32_t done = 0;
    bool stopped = false;
    for (; done < s.y; ++done) {
        if (poll.progress(s.y, done)) {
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
    *image = picture;
    if (size) *size = s;
    return stopped ? stopStatus(OnStop::One, 1) : 0;
}

}  // namespace vek::dispatch

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_readFileInfo(ImageSize *size, int *mode, int *origin, const char *name, int type) {
    return guarded([&] { return dispatch::readInfo(size, mode, origin, name, type); });
}

VEK_EXPORT int imageRUX_readFileToRGB(unsigned char **image, ImageSize *size, const char *name, int type,
                                      const ImageSize *requested, int stop) {
    return guarded([&] { return dispatch::readToRgb(image, size, name, type, requested, stop); });
}

VEK_EXPORT int vekImage_extReadFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                                         unsigned char *blue, int *count, const char *name, int type, int packed,
                                         int stop) {
    return guarded([&] { return dispatch::readToMap(image, size, red, green, blue, count, name, type, packed, stop); });
}

VEK_EXPORT int imageRUX_readFileToMap(unsigned char **image, ImageSize *size, unsigned char *red,
                                      unsigned char *green, unsigned char *blue, int *count, const char *name,
                                      int type, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    void *map = nullptr;
    const int status =
        guarded([&] { return dispatch::readToMap(&map, size, red, green, blue, count, name, type, 0, stop); });
    *image = static_cast<unsigned char *>(map);
    return status;
}

VEK_EXPORT int vekImage_readFileToBitMap(void **image, ImageSize *size, const char *name, int type, int rle,
                                         int stop) {
    return guarded([&] { return dispatch::readToBitmap(image, size, name, type, rle, stop); });
}

}  // extern "C"

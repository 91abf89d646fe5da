// Writing Sun Raster files: plain 8-bit rows with a colour map, whatever the input.

#include <algorithm>
#include <cstdint>

#include "codecs/common/index_rows.h"
#include "codecs/sunraster/sunraster.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::sunraster {
namespace {

constexpr OnStop kOnStop = OnStop::One;

// The length field holds the bytes of all padded rows in 32 bits.
bool validSize(const ImageSize *size) {
    if (!size || size->x <= 0 || size->y <= 0) return false;
    const uint64_t rowBytes = uint64_t(size->x) + uint64_t(size->x & 1);
    return rowBytes * uint64_t(size->y) <= UINT32_MAX;
}

// The header, the colour map of the palette's entries and the rows, each padded to an even length.
int writeSun(const char *name, const ImageSize &size, codec::IndexRows &rows, const StopPoll &stop) {
    const int32_t x = size.x, y = size.y;
    File out = File::open(name, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    const PaletteView &palette = rows.palette();
    const size_t count = size_t(std::clamp(palette.count, 0, 256));
    const uint32_t rowBytes = uint32_t(x) + uint32_t(x & 1);
    ByteWriter head;
    head.be32(kMagic).be32(uint32_t(x)).be32(uint32_t(y)).be32(8).be32(rowBytes * uint32_t(y));
    head.be32(kTypePlain).be32(kMapRgb).be32(uint32_t(3 * count));
    head.bytes(palette.red, count).bytes(palette.green, count).bytes(palette.blue, count);
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERROR;

    const unsigned char pad = 0;
    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        if ((answer = stop.progress(y, i)) != 0) break;
        if (!out.write(rows.row(i), size_t(x)) || ((x & 1) && !out.write(&pad, 1))) return IMAGE_ERROR;
    }
    if (!out.close()) return IMAGE_ERROR;
    return answer ? stopStatus(kOnStop, answer) : 0;
}

}  // namespace

int writeMap(const WriteRequest &w) {
    if (w.mode != COLORMODE_256COLOR || !validSize(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("SUNc"))) return status;
    return writeSun(w.name, *w.size, rows, w.stop);
}

int writeRgb(const WriteRequest &w) {
    if ((w.mode != COLORMODE_256COLOR && w.mode != COLORMODE_GREYSCALE) || !validSize(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromRgb(w, 256, tag("SUNd"))) return status;
    return writeSun(w.name, *w.size, rows, w.stop);
}

}  // namespace vek::sunraster

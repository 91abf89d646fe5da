// Writing Sun Raster files: through the plug-in writers plain 8-bit rows with a colour map,
// whatever the input; pictures of true colour as 24-bit rows, plain or run-length. (No 32-bit
// pictures with alpha: the readers skip that byte, so the alpha would not come back.)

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
    // The sum is done in 64 bits, so neither the padding nor the product can wrap before the
    // comparison. A width of 5 counts as 6 bytes a row.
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

size_t encodeRun(unsigned char *out, const unsigned char *in, size_t n) {
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char v = in[i];
        size_t run = 1;
        while (run < 256 && i + run < n && in[i + run] == v) ++run;
        if (run >= 3 || (run == 2 && v == kEscape)) {
            out[o++] = uint8_t(kEscape);
            out[o++] = uint8_t(run - 1);
            out[o++] = v;
            i += run;
        } else {
            out[o++] = v;
            if (v == kEscape) out[o++] = 0;
            ++i;
        }
    }
    return o;
}

namespace {

// One row of 24-bit file pixels: blue, green, red; the pad byte 0.
void trueColourRow(const VekPicture &p, int32_t y, unsigned char *out) {
    const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
    for (int32_t x = 0; x < p.width; ++x, row += 3) {
        *out++ = row[2];
        *out++ = row[1];
        *out++ = row[0];
    }
    if ((size_t(p.width) * 3) & 1) *out = 0;
}

int checkPicture(const PictureWrite &request, const VekPicture &p, bool &runLength) {
    const int compression = request.options->compression;
    runLength = compression == VEK_COMPRESSION_RLE;
    if (!runLength && compression != VEK_COMPRESSION_DEFAULT && compression != VEK_COMPRESSION_NONE)
        return IMAGE_ERR_BAD_ARG;
    if (p.layout != VEK_LAYOUT_RGB || !p.pixels) return IMAGE_ERR_BAD_ARG;
    const uint64_t rowBytes = uint64_t(p.width) * 3, padded = rowBytes + (rowBytes & 1);
    return padded * uint64_t(p.height) <= UINT32_MAX ? 0 : IMAGE_ERR_BAD_ARG;
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &p) {
    bool runLength = false;
    if (int status = checkPicture(request, p, runLength)) return status;
    const uint32_t depth = 24;
    const size_t rowBytes = size_t(p.width) * 3, padded = rowBytes + (rowBytes & 1);
    Scratch fileRow = Scratch::tagged(tag("SUNw"), padded);
    Scratch coded = runLength ? Scratch::tagged(tag("SUNe"), 2 * padded) : Scratch();
    if (!fileRow || (runLength && !coded)) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    // The length of the coded rows goes in the header once they are written.
    ByteWriter head;
    head.be32(kMagic).be32(uint32_t(p.width)).be32(uint32_t(p.height)).be32(depth).be32(uint32_t(padded * size_t(p.height)));
    head.be32(runLength ? kTypeRunLength : kTypePlain).be32(0).be32(0);
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERR_WRITE;
    uint64_t length = 0;
    for (int32_t y = 0; y < p.height; ++y) {
        if (request.stop.progress(p.height, y)) return IMAGE_ERR_ABORTED;
        trueColourRow(p, y, fileRow.data());
        const size_t n = runLength ? encodeRun(coded.data(), fileRow.data(), padded) : padded;
        if (!out.write(runLength ? coded.data() : fileRow.data(), n)) return IMAGE_ERR_WRITE;
        length += n;
    }
    unsigned char field[4];
    putBe32(field, uint32_t(std::min<uint64_t>(length, UINT32_MAX)));
    if (runLength && (!out.seek(16) || !out.write(field, 4))) return IMAGE_ERR_WRITE;
    return out.close() ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace vek::sunraster

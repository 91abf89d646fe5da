// Writing PCX files (version 5): 16 colours as four 1-bit planes with the palette in the header,
// 256 colours (and grey levels) as one 8-bit plane with the palette in the trailer.

#include <algorithm>
#include <cstring>

#include "codecs/common/index_rows.h"
#include "codecs/pcx/pcx.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::pcx {
namespace {

constexpr OnStop kOnStop = OnStop::One;

size_t planeRowBytes(int32_t x, bool planar) { return planar ? (size_t(x) + 7) / 8 : size_t(x); }

// The far corner and the plane row length are 16-bit fields.
bool validSize(const ImageSize *size, bool planar) {
    return size && size->x > 0 && size->y > 0 && size->x - 1 <= 0xFFFF && size->y - 1 <= 0xFFFF &&
           planeRowBytes(size->x, planar) <= 0xFFFF;
}

// Palette entries 0..entries-1 as red, green, blue; those past the palette's count are black.
void putPalette(ByteWriter &w, const PaletteView &palette, int entries) {
    const int used = std::clamp(palette.count, 0, entries);
    for (int i = 0; i < used; ++i) w.u8(palette.red[i]).u8(palette.green[i]).u8(palette.blue[i]);
    w.fill(0, size_t(3 * (entries - used)));
}

bool writeCoded(File &out, unsigned char *coded, const unsigned char *planeRow, size_t n) {
    return out.write(coded, encodeRow(coded, planeRow, n));
}

// The 128-byte header of a version 5 file, run-length coded, with the palette of 16 entries of a
// planar file (otherwise zeros).
bool writeHeader(File &out, const ImageSize &size, int bits, int planes, size_t planeBytes, const PaletteView *palette) {
    ByteWriter head;
    head.u8(10).u8(5).u8(1).u8(uint32_t(bits));
    head.le16(0).le16(0).le16(uint32_t(size.x - 1)).le16(uint32_t(size.y - 1)).le16(0).le16(0);
    if (palette)
        putPalette(head, *palette, 16);
    else
        head.fill(0, 48);
    head.u8(0).u8(uint32_t(planes)).le16(uint32_t(planeBytes)).le16(1).fill(0, 58);
    return out.write(head.data().data(), head.size());
}

// The whole file from index rows: each image row as four plane rows (bit 0 of the indices
// first) or as one plane row of the indices themselves. A stop ends the rows; the trailer is
// still written.
int writePcx(const char *name, const ImageSize &size, bool planar, codec::IndexRows &rows, const StopPoll &stop) {
    const int32_t x = size.x, y = size.y;
    const size_t planeBytes = planeRowBytes(x, planar);
    Scratch plane;
    if (planar && !(plane = Scratch::tagged(tag("PCXp"), planeBytes))) return IMAGE_ERR_NO_MEMORY;
    Scratch coded = Scratch::tagged(tag("PCXe"), 2 * planeBytes);
    if (!coded) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(name, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;

    const PaletteView &palette = rows.palette();
    if (!writeHeader(out, size, planar ? 1 : 8, planar ? 4 : 1, planeBytes, planar ? &palette : nullptr))
        return IMAGE_ERROR;

    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        if ((answer = stop.progress(y, i)) != 0) break;
        const unsigned char *indices = rows.row(i);
        if (!planar) {
            if (!writeCoded(out, coded.data(), indices, planeBytes)) return IMAGE_ERROR;
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            unsigned char *bits = plane.data();
            std::memset(bits, 0, planeBytes);
            for (int32_t p = 0; p < x; ++p)
                if ((indices[p] >> k) & 1) bits[p >> 3] |= uint8_t(0x80 >> (p & 7));
            if (!writeCoded(out, coded.data(), bits, planeBytes)) return IMAGE_ERROR;
        }
    }

    if (!planar) {
        ByteWriter trailer;
        trailer.u8(kPaletteMarker);
        putPalette(trailer, palette, 256);
        if (!out.write(trailer.data().data(), trailer.size())) return IMAGE_ERROR;
    }
    if (!out.close()) return IMAGE_ERROR;
    return answer ? stopStatus(kOnStop, answer) : 0;
}

}  // namespace

// At position i: a run of r >= 2 equal bytes is coded as a count of min(r - 1, 63) and the byte,
// leaving the run's last byte to the next step; a single byte stands for itself unless its two
// top bits are set, when it needs a count of 1 in front.
size_t encodeRow(unsigned char *out, const unsigned char *in, size_t n) {
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char v = in[i];
        size_t run = 1;
        while (run < 64 && i + run < n && in[i + run] == v) ++run;
        if (run >= 2) {
            const size_t m = run - 1;
            out[o++] = uint8_t(0xC0 | m);
            out[o++] = v;
            i += m;
        } else {
            if (v >= 0xC0) out[o++] = 0xC1;
            out[o++] = v;
            ++i;
        }
    }
    return o;
}

int writeMap(const WriteRequest &w) {
    if (w.mode != COLORMODE_16COLOR && w.mode != COLORMODE_256COLOR) return IMAGE_ERR_BAD_ARG;
    if (!validSize(w.size, w.mode == COLORMODE_16COLOR)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("PCXc"))) return status;
    return writePcx(w.name, *w.size, w.mode == COLORMODE_16COLOR, rows, w.stop);
}

int writeRgb(const WriteRequest &w) {
    if (w.mode != COLORMODE_16COLOR && w.mode != COLORMODE_256COLOR && w.mode != COLORMODE_GREYSCALE)
        return IMAGE_ERR_BAD_ARG;
    if (!validSize(w.size, w.mode == COLORMODE_16COLOR)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromRgb(w, w.mode == COLORMODE_16COLOR ? 16 : 256, tag("PCXr"))) return status;
    return writePcx(w.name, *w.size, w.mode == COLORMODE_16COLOR, rows, w.stop);
}

// True colour: each row as a red, a green and a blue plane row, each of an even length as the
// format asks (a pad byte of 0 after an odd width).
int writePicture(const PictureWrite &request, const VekPicture &p) {
    const int compression = request.options->compression;
    if (p.layout != VEK_LAYOUT_RGB || !p.pixels) return IMAGE_ERR_BAD_ARG;
    if (compression != VEK_COMPRESSION_DEFAULT && compression != VEK_COMPRESSION_RLE) return IMAGE_ERR_BAD_ARG;
    const ImageSize size{p.width, p.height};
    const size_t x = size_t(p.width), planeBytes = x + (x & 1);
    if (!validSize(&size, false) || planeBytes > 0xFFFF) return IMAGE_ERR_BAD_ARG;
    Scratch plane = Scratch::zeroed(tag("PCXp"), planeBytes);
    Scratch coded = Scratch::tagged(tag("PCXe"), 2 * planeBytes);
    if (!plane || !coded) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    if (!writeHeader(out, size, 8, 3, planeBytes, nullptr)) return IMAGE_ERR_WRITE;
    for (int32_t y = 0; y < p.height; ++y) {
        if (request.stop.progress(p.height, y)) return IMAGE_ERR_ABORTED;
        const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        for (size_t c = 0; c < 3; ++c) {
            for (size_t i = 0; i < x; ++i) plane.data()[i] = row[3 * i + c];
            if (!writeCoded(out, coded.data(), plane.data(), planeBytes)) return IMAGE_ERR_WRITE;
        }
    }
    return out.close() ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace vek::pcx

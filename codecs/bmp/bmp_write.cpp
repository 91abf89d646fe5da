/*
 * Saves a picture as a BMP, from a map in writeMap or from RGB planes in writeRgb. Both check the
 * mode and the size, settle the bit depth and hand writeBmp a lambda that builds one file row at a
 * time. Paletted output first goes through IndexRows, which has to be filled before its palette
 * and rows are used; 24-bit output takes its pixels straight from the planes.
 */
#include <algorithm>
#include <cstring>

#include "codecs/bmp/bmp.h"
#include "codecs/bmp/bmp_writer.h"
#include "codecs/common/index_rows.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::bmp {
namespace {

bool validSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

}  // namespace

int writeMap(const WriteRequest &w) {
    const int mode = w.mode;
    const ImageSize *size = w.size;
    int bits;
    if (mode == COLORMODE_16COLOR)
        bits = 4;
    else if (mode == COLORMODE_256COLOR)
        bits = 8;
    else
        return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("BMPc"))) return status;
    const StopPoll &poll = w.stop;
    return writeBmp(w.name, *size, {bits, rows.palette()}, [&](int32_t i, unsigned char *out) {
        if (int answer = poll.progress(y, i)) return answer;
        packIndices(out, rows.row(y - 1 - i), bits, size_t(x));
        return 0;
    });
}

int writeRgb(const WriteRequest &w) {
    const int mode = w.mode;
    const ImageSize *size = w.size;
    const unsigned char *image = w.rgb();
    if (mode < COLORMODE_RGB || mode > COLORMODE_GREYSCALE) return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    const StopPoll &poll = w.stop;
    if (mode == COLORMODE_RGB) {
        return writeBmp(w.name, *size, {24}, [&](int32_t i, unsigned char *out) {
            if (int answer = poll.plain()) return answer;
            // An image row is three runs of x bytes, red, green and blue. With x = 4 and y = 3,
            // file row 0 reads red from byte 24, green from 28 and blue from 32.
            const unsigned char *r = image + size_t(y - 1 - i) * 3 * size_t(x);
            const unsigned char *g = r + x, *b = g + x;
            for (int32_t j = 0; j < x; ++j, out += 3) {
                out[0] = b[j];
                out[1] = g[j];
                out[2] = r[j];
            }
            return 0;
        });
    }
    codec::IndexRows rows;
    // The 16-colour mode asks fromRgb for 1 << 4 = 16 colours; the other modes that get here,
    // greyscale included, ask for 256.
    const int bits = mode == COLORMODE_16COLOR ? 4 : 8;
    if (int status = rows.fromRgb(w, 1 << bits, tag("BMPd"))) return status;
    return writeBmp(w.name, *size, {bits, rows.palette()}, [&](int32_t i, unsigned char *out) {
        if (int answer = poll.plain()) return answer;
        packIndices(out, rows.row(y - 1 - i), bits, size_t(x));
        return 0;
    });
}

}  // namespace vek::bmp

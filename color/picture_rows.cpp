/*
 * Rows pass through straight RGBA here: rowToRgba widens a stored row to four bytes a pixel, and
 * rgbaToRow or rgbaToFlatGrey narrows it to the result's layout. A bilevel result takes two steps,
 * grey bytes from rgbaToFlatGrey and then bits from packBilevel. The row functions check no
 * bounds, so a picture has to pass validPicture first. Nothing is kept between calls, so threads
 * can work on different rows with buffers of their own.
 */
#include "color/picture_rows.h"

#include <cstring>

namespace vek::pix {

bool validPicture(const VekPicture &p) {
    if (!validLayout(p.layout) || !p.pixels || p.width < 1 || p.height < 1) return false;
    auto rowBytes = layoutRowBytes(p.width, p.layout);
    // The sign is tested before the cast, since a negative stride would turn into a huge size_t
    // and pass.
    return rowBytes && p.stride >= 0 && size_t(p.stride) >= *rowBytes;
}

void rowToRgba(const VekPicture &p, int32_t y, int32_t x0, int32_t count, uint8_t *rgba) {
    const uint8_t *row = rowOf(p, y);
    auto put = [&rgba](int32_t i, int r, int g, int b, int a) {
        uint8_t *o = rgba + 4 * size_t(i);
        o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(b), o[3] = uint8_t(a);
    };
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL:
        for (int32_t i = 0; i < count; ++i) {
            // x0 counts pixels, not bytes, so it may fall inside a byte.
            const int v = bitAt(row, x0 + i) ? 255 : 0;
            put(i, v, v, v, 255);
        }
        break;
    case VEK_LAYOUT_GREY:
        for (int32_t i = 0; i < count; ++i) put(i, row[x0 + i], row[x0 + i], row[x0 + i], 255);
        break;
    case VEK_LAYOUT_GREY_ALPHA:
        row += 2 * size_t(x0);
        for (int32_t i = 0; i < count; ++i) put(i, row[2 * i], row[2 * i], row[2 * i], row[2 * i + 1]);
        break;
    case VEK_LAYOUT_INDEXED:
        for (int32_t i = 0; i < count; ++i) {
            const int index = row[x0 + i];
            const VekColor &c = p.palette[index];
            // The transparent index overrides the entry's own alpha but keeps its colour.
            put(i, c.r, c.g, c.b, index == p.transparentIndex ? 0 : c.a);
        }
        break;
    case VEK_LAYOUT_RGB:
        row += 3 * size_t(x0);
        for (int32_t i = 0; i < count; ++i) put(i, row[3 * i], row[3 * i + 1], row[3 * i + 2], 255);
        break;
    default: std::memcpy(rgba, row + 4 * size_t(x0), 4 * size_t(count)); break;
    }
}

void rgbaToFlatGrey(const uint8_t *rgba, int32_t count, const VekColor &bg, uint8_t *grey) {
    for (int32_t i = 0; i < count; ++i, rgba += 4) {
        const int a = rgba[3];
        // A shortcut only: flatten at alpha 255 returns the sample itself. Black at alpha 128 over
        // 255 gives (0 + 255 * 127 + 127) / 255 = 127.
        if (a == 255)
            grey[i] = uint8_t(greyValue(rgba[0], rgba[1], rgba[2]));
        else
            grey[i] = uint8_t(greyValue(flatten(rgba[0], a, bg.r), flatten(rgba[1], a, bg.g), flatten(rgba[2], a, bg.b)));
    }
}

void rgbaToRow(const uint8_t *rgba, int32_t count, int layout, const VekColor &bg, uint8_t *out) {
    switch (layout) {
    case VEK_LAYOUT_GREY: rgbaToFlatGrey(rgba, count, bg, out); break;
    case VEK_LAYOUT_GREY_ALPHA:
        for (int32_t i = 0; i < count; ++i, rgba += 4) {
            // Not flattened, because the alpha is stored beside it.
            out[2 * i] = uint8_t(greyValue(rgba[0], rgba[1], rgba[2]));
            out[2 * i + 1] = rgba[3];
        }
        break;
    case VEK_LAYOUT_RGB:
        for (int32_t i = 0; i < count; ++i, rgba += 4, out += 3) {
            const int a = rgba[3];
            out[0] = a == 255 ? rgba[0] : flatten(rgba[0], a, bg.r);
            out[1] = a == 255 ? rgba[1] : flatten(rgba[1], a, bg.g);
            out[2] = a == 255 ? rgba[2] : flatten(rgba[2], a, bg.b);
        }
        break;
    // Writes four bytes a pixel, so bilevel and indexed layouts must not get here.
    default: std::memcpy(out, rgba, 4 * size_t(count)); break;
    }
}

void packBilevel(const uint8_t *values, int32_t count, bool bits, uint8_t *row) {
    const int threshold = bits ? 1 : 128;
    for (int32_t x = 0; x < count; x += 8) {
        uint8_t byte = 0;
        // With count 10 the second byte takes two values, in bits 0x80 and 0x40.
        for (int32_t k = 0; k < 8 && x + k < count; ++k)
            if (values[x + k] >= threshold) byte = uint8_t(byte | (0x80 >> k));
        row[x >> 3] = byte;
    }
}

}  // namespace vek::pix

/*
 * Turns a reader's finished block into a picture record, reusing the block as the pixels unless
 * the result is bilevel made from indices, which is packed into new rows. For palette maps the
 * highest index really used decides the entry count and, with the palette, the layout; grey maps
 * are rewritten in place from indices to grey values. Each function builds its record aside, so a
 * failure leaves the caller's picture as it was.
 */
#include "codecs/common/natural_picture.h"

#include <algorithm>
#include <cstring>

#include "color/convert.h"
#include "core/image.h"

namespace vek::codec {
namespace {

bool sameColor(const VekColor &a, const VekColor &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A record of the given layout over pixels the caller hands (stride the layout's own).
int adoptPixels(PictureOwner &out, HostBlock pixels, ImageSize size, int layout) {
    PictureOwner made;
    if (int status = made.create(size.x, size.y, layout, false, true)) return status;
    made->pixels = pixels.data();
    // Given up only after the record holds the pointer, so the block has one owner; when create
    // fails, the block is still this function's to free.
    pixels.release();
    out = std::move(made);
    return 0;
}

// Bilevel rows from indices: a pixel is white where its entry is.
int packWhite(PictureOwner &out, const unsigned char *map, ImageSize size, const VekColor *palette, int count) {
    PictureOwner made;
    if (int status = made.create(size.x, size.y, VEK_LAYOUT_BILEVEL)) return status;
    bool white[256] = {};
    // Red alone tells white from black here, because the caller has established that the pixels
    // use only a black and a white entry.
    for (int i = 0; i < count; ++i) white[i] = palette[i].r == 255;
    for (int32_t y = 0; y < size.y; ++y) {
        const unsigned char *in = map + size_t(y) * size_t(size.x);
        // Bits are only ever set below, so the rows must start zeroed. Pixel 10 sets 0x20 in byte
        // 1.
        unsigned char *row = made.row(y);
        for (int32_t x = 0; x < size.x; ++x)
            if (white[in[x]]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    out = std::move(made);
    return 0;
}

}  // namespace

bool isBlackAndWhite(const VekColor *palette, int count) {
    constexpr VekColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
    if (count != 2) return false;
    return (sameColor(palette[0], black) && sameColor(palette[1], white)) ||
           (sameColor(palette[0], white) && sameColor(palette[1], black));
}

bool isGreyRamp(const VekColor *palette, int count) {
    if (count < 2) return false;
    for (int i = 0; i < count; ++i) {
        // Adding half the divisor rounds to nearest: the middle entry of three is (255 + 1) / 2 =
        // 128.
        const int v = (i * 255 + (count - 1) / 2) / (count - 1);
        if (palette[i].r != v || palette[i].g != v || palette[i].b != v) return false;
    }
    return true;
}

int naturalLayout(const VekColor *palette, int count, bool grey, int highest) {
    // Tested ahead of the grey flag, so a black and white file marked grey still becomes bilevel.
    // Just the first two entries are compared: a third is ignored while the highest index is 1.
    if (highest < 2 && count >= 2 && isBlackAndWhite(palette, 2)) return VEK_LAYOUT_BILEVEL;
    return grey || isGreyRamp(palette, count) ? VEK_LAYOUT_GREY : VEK_LAYOUT_INDEXED;
}

int pictureFromMap(PictureOwner &out, PaletteMap &&in) {
    const size_t pixels = size_t(in.size.x) * size_t(in.size.y);
    unsigned char *map = in.map.data();
    const int highest = pixels ? *std::max_element(map, map + pixels) : 0;
    VekColor palette[256];
    // An index beyond the file's palette raises the count: 16 entries and a highest index of 20
    // give 21. The extra entries are read from the arrays, which is why they must hold 256.
    const int count = std::clamp(std::max(in.count, highest + 1), 1, 256);
    for (int i = 0; i < count; ++i) palette[i] = VekColor{in.red[i], in.green[i], in.blue[i], 255};
    const int layout = naturalLayout(palette, count, in.grey, highest);
    if (layout == VEK_LAYOUT_BILEVEL) return packWhite(out, map, in.size, palette, count);
    const bool grey = layout == VEK_LAYOUT_GREY;
    // Grey pixels are stored as values, not indices: in a 16-entry ramp index 1 becomes 17. With
    // the full 256-entry ramp index and value are equal, so the pass is skipped.
    if (grey && !(count == 256 && isGreyRamp(palette, count))) {
        unsigned char value[256];
        for (int i = 0; i < count; ++i) value[i] = uint8_t(greyValue(palette[i].r, palette[i].g, palette[i].b));
        for (size_t i = 0; i < pixels; ++i) map[i] = value[map[i]];
    }
    if (int status = adoptPixels(out, std::move(in.map), in.size, layout)) return status;
    if (!grey) {
        // Set after adoptPixels, which replaces the whole record.
        out->paletteCount = count;
        std::copy(palette, palette + count, out->palette);
    }
    out->bitsPerSample = 8;
    return 0;
}

int pictureFromBitmap(PictureOwner &out, HostBlock bits, ImageSize size) {
    return adoptPixels(out, std::move(bits), size, VEK_LAYOUT_BILEVEL);
}

int pictureFromPlanar(PictureOwner &out, HostBlock rgb, ImageSize size) {
    const size_t x = size_t(size.x), rowBytes = 3 * x;
    Scratch row = Scratch::tagged(tag("PICp"), rowBytes);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < size.y; ++y) {
        unsigned char *planes = rgb.data() + size_t(y) * rowBytes;
        // Interleaving over the planes would overwrite samples not yet read: the first pixel's
        // green lands on the second red. Hence the copy of each row.
        std::memcpy(row.data(), planes, rowBytes);
        joinPixels(planes, row.data(), row.data() + x, row.data() + 2 * x, x);
    }
    return adoptPixels(out, std::move(rgb), size, VEK_LAYOUT_RGB);
}

}  // namespace vek::codec

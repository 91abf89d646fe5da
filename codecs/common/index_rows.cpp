/*
 * Serves a palette writer one row of indices at a time, whatever form the picture came in. A setup
 * method records the source, its kind, size and palette, and makes the scratch row that kind
 * needs; row() then converts on demand, so no second whole picture is built. The source is kept by
 * pointer and must outlive the rows.
 */
#include "codecs/common/index_rows.h"

#include "color/convert.h"
#include "color/palette_optimizer.h"
#include "color/rows.h"
#include "core/image.h"

namespace vek::codec {

int IndexRows::fromMap(const void *image, const ImageSize &size, bool packed, const PaletteView &palette,
                       uint32_t tag) {
    kind_ = packed ? Kind::PackByte : Kind::Map;
    image_ = image;
    size_ = size;
    palette_ = palette;
    if (packed) {
        row_ = Scratch::tagged(tag, size_t(size.x));
        if (!row_) return IMAGE_ERR_NO_MEMORY;
    }
    return 0;
}

int IndexRows::fromRgb(const unsigned char *rgb, const ImageSize &size, int colours, uint32_t tag, StopPoll stop) {
    kind_ = Kind::Dithered;
    image_ = rgb;
    size_ = size;
    int count = 0;
    // The palette comes first because the ditherer is set up from the count and colours found
    // here; a nonzero answer leaves row_ and ditherer_ untouched.
    if (int answer = palette::optimize(red_, green_, blue_, &count, colours, rgb, size, stop)) return answer;
    palette_ = {red_, green_, blue_, count};
    row_ = Scratch::tagged(tag, size_t(size.x));
    // Without its error rows the ditherer writes nothing, which would leave the rows unset.
    if (!row_ || ditherer_.initialize(count, red_, green_, blue_, size.x) != 0) return IMAGE_ERR_NO_MEMORY;
    return 0;
}

int IndexRows::fromRgbGrey(const unsigned char *rgb, const ImageSize &size, uint32_t tag) {
    kind_ = Kind::Grey;
    image_ = rgb;
    size_ = size;
    greyRampPalette(red_, green_, blue_, 256);
    palette_ = {red_, green_, blue_, 256};
    row_ = Scratch::tagged(tag, size_t(size.x));
    return row_ ? 0 : IMAGE_ERR_NO_MEMORY;
}

const unsigned char *IndexRows::row(int32_t y) {
    const size_t x = size_t(size_.x);
    switch (kind_) {
    case Kind::Map: return static_cast<const unsigned char *>(image_) + size_t(y) * x;
    case Kind::PackByte:
        packByteDecode(row_.data(), x, static_cast<unsigned char *const *>(image_)[y]);
        return row_.data();
    case Kind::Dithered:
        // No row number is passed and the ditherer carries errors from row to row, so ask for each
        // row once, top down.
        ditherer_.planarRow(row_.data(), static_cast<const unsigned char *>(image_) + size_t(y) * 3 * x, size_.x);
        return row_.data();
    case Kind::Grey: {
        const unsigned char *r = static_cast<const unsigned char *>(image_) + size_t(y) * 3 * x;
        // The planes lie one after another within a row: with x = 10, row 2 starts at byte 60, its
        // greens at 70, its blues at 80.
        const unsigned char *g = r + x, *b = g + x;
        unsigned char *out = row_.data();
        for (size_t i = 0; i < x; ++i) out[i] = uint8_t(greyValue(r[i], g[i], b[i]));
        return out;
    }
    }
    return nullptr;
}

}  // namespace vek::codec

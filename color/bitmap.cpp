// Greyscale images and their reduction to 1-bit bitmaps.
#include <algorithm>
#include <cstring>

#include "color/rows.h"
#include "core/guard.h"
#include "core/memory.h"
#include "vekimage/rows.h"

namespace vek {

// A contrast curve: the darkest 38 sums all give 1, the brightest 44 give 254.
const unsigned char greyToneCurve[256] = {
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,
    11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  39,  39,  40,
    41,  42,  43,  44,  45,  46,  47,  47,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,
    71,  72,  73,  74,  75,  76,  77,  78,  80,  81,  82,  83,  85,  86,  87,  88,
    89,  90,  91,  93,  94,  95,  96,  97,  99,  100, 101, 102, 103, 105, 106, 107,
    108, 110, 112, 114, 115, 116, 118, 120, 122, 124, 126, 128, 130, 132, 134, 136,
    138, 140, 143, 145, 147, 149, 152, 154, 156, 159, 161, 164, 166, 169, 171, 174,
    176, 178, 179, 181, 183, 185, 186, 188, 189, 190, 192, 194, 196, 198, 200, 202,
    204, 206, 208, 210, 212, 214, 217, 219, 221, 224, 227, 230, 232, 235, 237, 239,
    242, 245, 248, 251, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
};

// Thresholds 0 to 63, each once. orderedDither compares them with a grey value divided by 4,
// taking the first index from the column and the second from the row.
const unsigned char bayerMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Grey values of a palette's first count entries; indices at or beyond count take the grey of
// black. The range covers the count entries, used or not.
struct PaletteGrey {
    unsigned char grey[256];
    // Without entries these stay at 255 and 0, the same inverted pair that rgbToGrey gives for an
    // empty picture.
    int minimum = 255, maximum = 0;

    PaletteGrey(const unsigned char *red, const unsigned char *green, const unsigned char *blue, int count) {
        count = std::clamp(count, 0, 256);
        // Filling the whole table first lets lookUp take any byte value, whatever the count.
        std::fill(grey, grey + 256, uint8_t(toneGrey(0, 0, 0)));
        for (int i = 0; i < count; ++i) {
            const int g = toneGrey(red[i], green[i], blue[i]);
            grey[i] = uint8_t(g);
            minimum = std::min(minimum, g);
            maximum = std::max(maximum, g);
        }
    }
    // Replaces indices by greys in the same buffer, so it must run once per set of pixels: a
    // second pass would take greys for indices.
    void lookUp(unsigned char *pixels, size_t n) const {
        for (size_t i = 0; i < n; ++i) pixels[i] = grey[pixels[i]];
    }
};

size_t pixelCount(const ImageSize &size) {
    // A side of zero or less makes the picture empty, and callers skip the pixel work on 0. The
    // product is formed in size_t, not in the sides' own type.
    if (size.x <= 0 || size.y <= 0) return 0;
    return size_t(size.x) * size_t(size.y);
}

// Writes one grey byte a pixel and reports the smallest and largest grey met. An empty picture
// touches neither buffer and reports 255 and 0.
void rgbToGrey(unsigned char *grey, int &minimum, int &maximum, const unsigned char *rgb, const ImageSize &size) {
    minimum = 255;
    maximum = 0;
    if (pixelCount(size) == 0) return;
    const size_t x = size_t(size.x);
    // The weighted sum by lookup: each term truncated on its own, as the curve is indexed.
    uint8_t wr[256], wg[256], wb[256];
    // The largest terms are 76, 150 and 28, so the index is at most 254 and stays inside the
    // curve. Separate truncation can lower the sum: 50, 50, 50 gives 15 + 29 + 5 = 49. Pure red
    // 255 gives 76, which the curve turns into 37.
    for (int v = 0; v < 256; ++v) {
        wr[v] = uint8_t((30 * v) / 100);
        wg[v] = uint8_t((59 * v) / 100);
        wb[v] = uint8_t((11 * v) / 100);
    }
    int lo = 255, hi = 0;
    for (int32_t r = 0; r < size.y; ++r) {
        // Input rows are planar: with x = 10, row 1 has its reds at byte 30, greens at 40 and
        // blues at 50, while its greys go to byte 10.
        const unsigned char *red = rgb + 3 * x * size_t(r), *green = red + x, *blue = green + x;
        unsigned char *out = grey + x * size_t(r);
        for (size_t i = 0; i < x; ++i) {
            const int g = greyToneCurve[wr[red[i]] + wg[green[i]] + wb[blue[i]]];
            out[i] = uint8_t(g);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    minimum = lo;
    maximum = hi;
}

// Judges a pixel by the matrix cell it falls on, without its neighbours, so `grey` stays unchanged
// and no range is needed. Set bits mean dark pixels, the leftmost in the top bit. Bits are only
// ORed in, so the bitmap must be zeroed beforehand, as greyToBitmap does.
void orderedDither(unsigned char *bitmap, const unsigned char *grey, const ImageSize &size) {
    const size_t x = size_t(size.x), rowBytes = (x + 7) / 8;
    for (int32_t r = 0; r < size.y; ++r) {
        const unsigned char *in = grey + x * size_t(r);
        unsigned char *out = bitmap + rowBytes * size_t(r);
        // The pattern repeats after eight rows and columns. Grey 128 shifts down to 32 and sets
        // its bit on cells 32 to 63, half of them; greys below 4 set it on all.
        const int m = r % 8;
        for (size_t j = 0; j < x; ++j)
            if (bayerMatrix[j % 8][m] >= (in[j] >> 2)) out[j >> 3] |= uint8_t(0x80 >> (j & 7));
    }
}

// Adds weight sixteenths of the error to a pixel. The clamp matters because a plain conversion to
// a byte would wrap a bright pixel round to a dark one. Error -25 with weight 7 adds -175 >> 4 =
// -11.
inline void addError(unsigned char &pixel, int weight, int error) {
    // Arithmetic shift: shares of a negative error round towards minus infinity.
    pixel = uint8_t(std::clamp(int(pixel) + ((weight * error) >> 4), 0, 255));
}

// Floyd-Steinberg diffusion: a pixel becomes black or white, and the error this makes is shared
// among neighbours not yet visited. The shares are added to `grey` itself, so the image is used
// up. Rows and columns must run forwards, or shares would land on pixels already decided.
void errorDiffusion(unsigned char *bitmap, unsigned char *grey, const ImageSize &size, int minimum, int maximum) {
    const size_t x = size_t(size.x), rowBytes = (x + 7) / 8;
    // Black and white stand for the given minimum and maximum, not for 0 and 255. With 1 and 254
    // the threshold is 127: a pixel of 100 sets its bit and leaves an error of 99, of which 7 * 99
    // >> 4 = 43 goes right.
    const int threshold = (minimum + maximum) / 2;
    for (int32_t r = 0; r < size.y; ++r) {
        unsigned char *row = grey + x * size_t(r);
        // Null on the last row; shares that would fall outside the picture are dropped.
        unsigned char *below = r + 1 < size.y ? row + x : nullptr;
        unsigned char *out = bitmap + rowBytes * size_t(r);
        for (size_t j = 0; j < x; ++j) {
            const int g = row[j];
            int e;
            // Earlier shares can push a pixel beyond minimum or maximum, so the error can have
            // either sign in both branches.
            if (g > threshold) {
                e = g - maximum;
            } else {
                out[j >> 3] |= uint8_t(0x80 >> (j & 7));
                e = g - minimum;
            }
            const bool right = j + 1 < x;
            if (right) addError(row[j + 1], 7, e);
            if (below) {
                if (right) addError(below[j + 1], 1, e);
                if (j > 0) addError(below[j - 1], 3, e);
                addError(below[j], 5, e);
            }
        }
    }
}

// Another method, or an empty picture, returns 0 before the bitmap is cleared and leaves its bits
// alone. The range matters to method 1 alone, which also overwrites `grey`.
int greyToBitmap(unsigned char *bitmap, unsigned char *grey, const ImageSize &size, int minimum, int maximum,
                 int method) {
    if (method != 0 && method != 1) return 0;
    if (pixelCount(size) == 0) return 0;
    // Both methods set bits but clear none. Rows take whole bytes: 10 pixels need 2.
    std::memset(bitmap, 0, (size_t(size.x) + 7) / 8 * size_t(size.y));
    if (method == 0)
        orderedDither(bitmap, grey, size);
    else
        errorDiffusion(bitmap, grey, size, minimum, maximum);
    return 0;
}

// The grey scratch image for the conversions to bitmaps.
Scratch greyScratch(const ImageSize &size) {
    // Negative sides count as 0, and at least one byte is requested, so an empty picture follows
    // the same path as others. An overflowing product returns an empty Scratch, which callers
    // report as lack of memory.
    auto bytes = checkedProduct(std::max(size.x, 0), std::max(size.y, 0));
    if (!bytes) return {};
    return Scratch::tagged(tag("Grey"), std::max<size_t>(*bytes, 1));
}

// Decodes a row into x indices and turns them into greys in place. Callers test pixelCount first,
// because a negative width would become a huge size here.
void packByteToGrey(unsigned char *grey, unsigned char *const *rows, const PaletteGrey &palette,
                    const ImageSize &size) {
    const size_t x = size_t(size.x);
    for (int32_t r = 0; r < size.y; ++r) {
        unsigned char *out = grey + x * size_t(r);
        packByteDecode(out, x, rows[r]);
        palette.lookUp(out, x);
    }
}

}  // namespace

}  // namespace vek

extern "C" {

VEK_EXPORT int vekImage_rgbToGreyScale(unsigned char *grey, int *minimum, int *maximum, const unsigned char *rgb,
                                       const ImageSize *size) {
    int lo, hi;
    vek::rgbToGrey(grey, lo, hi, rgb, *size);
    // Either result pointer may be null when the caller does not want that value.
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return 0;
}

VEK_EXPORT int vekImage_byteMapToGreyScale(unsigned char *grey, int *minimum, int *maximum,
                                           const unsigned char *map, const unsigned char *red,
                                           const unsigned char *green, const unsigned char *blue, int count,
                                           const ImageSize *size) {
    const vek::PaletteGrey palette(red, green, blue, count);
    const size_t n = vek::pixelCount(*size);
    if (n) {
        // memmove lets `grey` and `map` overlap or be the same buffer.
        std::memmove(grey, map, n);
        palette.lookUp(grey, n);
    }
    if (minimum) *minimum = palette.minimum;
    if (maximum) *maximum = palette.maximum;
    return 0;
}

VEK_EXPORT int vekImage_packByteToGreyScale(unsigned char *grey, int *minimum, int *maximum, unsigned char **rows,
                                            const unsigned char *red, const unsigned char *green,
                                            const unsigned char *blue, int count, const ImageSize *size) {
    const vek::PaletteGrey palette(red, green, blue, count);
    if (vek::pixelCount(*size)) vek::packByteToGrey(grey, rows, palette, *size);
    if (minimum) *minimum = palette.minimum;
    if (maximum) *maximum = palette.maximum;
    return 0;
}

// Method 1 changes the caller's grey image; the three conversions below work on a scratch image
// and leave their input as it was. The last argument is ignored.
VEK_EXPORT int vekImage_greyScaleToBitMap(unsigned char *bitmap, unsigned char *grey, const ImageSize *size,
                                          int minimum, int maximum, int method, int) {
    return vek::greyToBitmap(bitmap, grey, *size, minimum, maximum, method);
}

VEK_EXPORT int vekImage_rgbToBitMap(unsigned char *bitmap, const unsigned char *rgb, const ImageSize *size,
                                    int method, int) {
    return vek::guarded([&] {
        vek::Scratch grey = vek::greyScratch(*size);
        if (!grey) return IMAGE_ERR_NO_MEMORY;
        int lo, hi;
        // The range is measured from the pixels here, and its midpoint becomes the threshold of
        // method 1.
        vek::rgbToGrey(grey.data(), lo, hi, rgb, *size);
        return vek::greyToBitmap(bitmap, grey.data(), *size, lo, hi, method);
    });
}

VEK_EXPORT int vekImage_byteMapToBitMap(unsigned char *bitmap, const unsigned char *map, const unsigned char *red,
                                        const unsigned char *green, const unsigned char *blue, int count,
                                        const ImageSize *size, int method, int) {
    return vek::guarded([&] {
        vek::Scratch grey = vek::greyScratch(*size);
        if (!grey) return IMAGE_ERR_NO_MEMORY;
        const vek::PaletteGrey palette(red, green, blue, count);
        const size_t n = vek::pixelCount(*size);
        if (n) {
            // memcpy is enough, unlike in vekImage_byteMapToGreyScale, because the new scratch
            // cannot overlap the map.
            std::memcpy(grey.data(), map, n);
            palette.lookUp(grey.data(), n);
        }
        // The range comes from the palette, so an entry that no pixel uses can still shift the
        // threshold of method 1.
        return vek::greyToBitmap(bitmap, grey.data(), *size, palette.minimum, palette.maximum, method);
    });
}

VEK_EXPORT int vekImage_packByteToBitMap(unsigned char *bitmap, unsigned char **rows, const unsigned char *red,
                                         const unsigned char *green, const unsigned char *blue, int count,
                                         const ImageSize *size, int method, int) {
    return vek::guarded([&] {
        vek::Scratch grey = vek::greyScratch(*size);
        if (!grey) return IMAGE_ERR_NO_MEMORY;
        const vek::PaletteGrey palette(red, green, blue, count);
        // For an empty picture `rows` is not read.
        if (vek::pixelCount(*size)) vek::packByteToGrey(grey.data(), rows, palette, *size);
        return vek::greyToBitmap(bitmap, grey.data(), *size, palette.minimum, palette.maximum, method);
    });
}

}  // extern "C"

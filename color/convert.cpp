// Conversions between true colour, palette indices and pack-byte rows, and the per-sample colour
// operations (gamma, negation, tints, palette usage, replacement by colour).
#include <algorithm>
#include <cstring>

#include "color/convert.h"
#include "color/dither.h"
#include "color/rows.h"
#include "core/guard.h"
#include "core/memory.h"
#include "core/stop.h"
#include "vekimage/convert.h"

namespace vek {

// Spreads n levels evenly over 0 to 255, rounding down: n = 4 gives 0, 85, 170, 255, and
// minIsWhite gives the same values in reverse. At most 256 entries are written.
void greyRampPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int n, bool minIsWhite) {
    n = std::min(n, 256);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        const int level = minIsWhite ? n - 1 - i : i;
        // A single entry is black in either direction; the formula would divide by zero.
        const uint8_t v = n == 1 ? 0 : uint8_t((level * 255) / (n - 1));
        red[i] = green[i] = blue[i] = v;
    }
}

namespace {

using Palette = PaletteView;

// Pixel count of an image whose buffers are the caller's; 0 for an empty or impossible size.
size_t pixels(const ImageSize &size) {
    auto n = checkedProduct(size.x, size.y);
    return n ? *n : 0;
}

// The palette's pointers are copied out first: a byte stored through the row could otherwise be
// the palette record itself, and the pointers would be loaded again for every pixel.
inline void lookUpRow(unsigned char *rgbRow, const unsigned char *mapRow, size_t x, const Palette &p) {
    // Rows are planar: x reds, then x greens, then x blues. The indices are not compared with the
    // palette's count, so the three tables must reach the highest index in the row.
    unsigned char *r = rgbRow, *g = rgbRow + x, *b = rgbRow + 2 * x;
    const unsigned char *red = p.red, *green = p.green, *blue = p.blue;
    for (size_t i = 0; i < x; ++i) {
        const unsigned char k = mapRow[i];
        r[i] = red[k];
        g[i] = green[k];
        b[i] = blue[k];
    }
}

}  // namespace

// Fills the caller's buffer of 3 * x * y bytes. A nonzero stop answer is returned as it came, with
// the rows before it converted and the rest untouched.
int mapToRgbRows(unsigned char *rgb, const unsigned char *map, const ImageSize &size, const Palette &p, StopPoll stop) {
    if (pixels(size) == 0) return 0;
    const size_t x = size_t(size.x);
    StopPoll poll(stop);
    for (int32_t r = 0; r < size.y; ++r) {
        if (int answer = poll.plain()) return answer;
        // The offsets are worked out in size_t because they outgrow 32-bit signed arithmetic: row
        // 20000 of a picture 40000 pixels wide starts at byte 2400000000.
        lookUpRow(rgb + 3 * x * size_t(r), map + x * size_t(r), x, p);
    }
    return 0;
}

namespace {

// A fresh RGB buffer for x * y pixels, or an empty block when impossible.
HostBlock rgbBuffer(const ImageSize &size) {
    if (size.x < 0 || size.y < 0) return {};
    auto bytes = checkedProduct(size.x, size.y, 3);
    if (!bytes) return {};
    // At least one byte is asked for, so an empty picture still gets a real block and an empty
    // HostBlock can stand for failure.
    return HostBlock::alloc(std::max<size_t>(*bytes, 1));
}

}  // namespace

// A stopped conversion still hands over its buffer: the caller gets a nonzero status together with
// memory it owns, whose later rows are not filled in. When the buffer cannot be had, *rgb is left
// alone.
int mapToRgb(unsigned char **rgb, const unsigned char *map, const ImageSize &size, const Palette &p, StopPoll stop) {
    HostBlock out = rgbBuffer(size);
    if (!out) return IMAGE_ERR_NO_MEMORY;
    const int status = mapToRgbRows(out.data(), map, size, p, stop);
    *rgb = out.data();
    // Ownership has passed to the caller; without the release the block would be freed on return.
    out.release();
    return status;
}

int packByteToRgb(unsigned char **rgb, unsigned char *const *rows, const ImageSize &size, const Palette &p,
                  StopPoll stop) {
    HostBlock out = rgbBuffer(size);
    if (!out) return IMAGE_ERR_NO_MEMORY;
    // Rows are unpacked one at a time into this buffer, so the whole index map is not held in
    // memory.
    Scratch mapRow = Scratch::tagged(tag("MRGr"), std::max<size_t>(size_t(size.x), 1));
    if (!mapRow) return IMAGE_ERR_NO_MEMORY;
    const size_t x = size_t(size.x);
    StopPoll poll(stop);
    int status = 0;
    for (int32_t r = 0; r < size.y && x > 0; ++r) {
        if ((status = poll.plain())) break;
        packByteDecode(mapRow.data(), x, rows[r]);
        lookUpRow(out.data() + 3 * x * size_t(r), mapRow.data(), x, p);
    }
    *rgb = out.data();
    out.release();
    return status;
}

// *map is input as well as output: null asks for a new buffer, which the caller then owns, and
// another value must point to x * y bytes to be overwritten. On a stop the answer is returned and
// a new buffer is still handed over, its later rows unfilled; on an error *map keeps its value.
int rgbToMap(unsigned char **map, const unsigned char *rgb, const ImageSize &size, const Palette &p, int count,
             double gamma, StopPoll stop) {
    const bool fresh = *map == nullptr;
    if (size.x < 0 || size.y < 0) return IMAGE_ERR_NO_MEMORY;
    auto bytes = checkedProduct(size.x, size.y);
    if (!bytes) return IMAGE_ERR_NO_MEMORY;
    HostBlock owned;
    unsigned char *out = *map;
    if (fresh) {
        owned = HostBlock::alloc(std::max<size_t>(*bytes, 1));
        if (!owned) return IMAGE_ERR_NO_MEMORY;
        out = owned.data();
    }
    int status = 0;
    if (*bytes > 0) {
        Ditherer ditherer(count, p.red, p.green, p.blue, size.x, gamma);
        // Without its error rows the ditherer would leave every row unwritten.
        if (!ditherer) return IMAGE_ERR_NO_MEMORY;
        const size_t x = size_t(size.x);
        StopPoll poll(stop);
        for (int32_t r = 0; r < size.y; ++r) {
            if ((status = poll.progress(size.y, r))) break;
            ditherer.planarRow(out + x * size_t(r), rgb + 3 * x * size_t(r), size.x);
        }
    }
    if (fresh) *map = static_cast<unsigned char *>(owned.release());
    return status;
}

// Dithers one row at a time into indices and packs it, so no full map is built. After a stop the
// caller still gets the row array; rows not reached stay null, which countPackByteRow reads as
// index 0 and replaceInPackByteRow passes over. Other failures return before *image is set.
int rgbToPackByte(unsigned char ***image, const unsigned char *rgb, const ImageSize &size, const Palette &p,
                  int count, double gamma, StopPoll stop) {
    if (size.x < 0 || size.y < 0) return IMAGE_ERR_NO_MEMORY;
    auto packBytes = checkedProduct(size.x, 2);
    if (!packBytes) return IMAGE_ERR_NO_MEMORY;
    RowArray rows = RowArray::zeroed(size.y);
    if (!rows) return IMAGE_ERR_NO_MEMORY;
    // Two bytes a pixel leave room for a count and a value for each single pixel.
    Scratch packing = Scratch::tagged(tag("RGBe"), std::max<size_t>(*packBytes, 1));
    Scratch mapRow = Scratch::tagged(tag("RGBr"), std::max<size_t>(size_t(size.x), 1));
    if (!packing || !mapRow) return IMAGE_ERR_NO_MEMORY;
    int status = 0;
    if (size.x > 0 && size.y > 0) {
        Ditherer ditherer(count, p.red, p.green, p.blue, size.x, gamma);
        if (!ditherer) return IMAGE_ERR_NO_MEMORY;
        const size_t x = size_t(size.x);
        StopPoll poll(stop);
        for (int32_t r = 0; r < size.y; ++r) {
            if ((status = poll.progress(size.y, r))) break;
            ditherer.planarRow(mapRow.data(), rgb + 3 * x * size_t(r), size.x);
            if (int failed = packRowIntoImage(rows.rows(), r, packing.data(), mapRow.data(), size.x)) return failed;
        }
    }
    *image = reinterpret_cast<unsigned char **>(rows.release());
    return status;
}

namespace {

// Works in place or between two buffers. A gamma of exactly 1 needs no table: the bytes are
// copied, by memmove since the buffers may overlap, or left alone when both are the same.
void gammaBytes(unsigned char *out, const unsigned char *in, size_t n, double gamma) {
    if (gamma == 1.0) {
        if (out != in) std::memmove(out, in, n);
        return;
    }
    uint8_t table[256];
    buildGammaTable(gamma, table);
    for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

// A factor of 255 keeps the sample and 0 makes it black; 128 takes 200 to 100 (25600 / 255,
// rounded down).
inline unsigned char tinted(int factor, int v) { return uint8_t((factor * v) / 255); }

// Pixel counts of each index in one pack-byte row of x pixels.
void countPackByteRow(uint64_t *counts, const unsigned char *row, size_t x) {
    // A null row stands for x pixels of index 0.
    if (!row) {
        counts[0] += x;
        return;
    }
    size_t done = 0;
    const unsigned char *p = row;
    while (done < x) {
        // The count byte is signed: above 0 that many literal indices follow, below 0 the next
        // index repeats -c times, and 0 covers no pixels. With x = 5, the bytes 03 01 02 02 FE 07
        // add one to index 1, two to index 2 and two to index 7.
        const int c = int8_t(*p++);
        if (c > 0) {
            // An item that reaches past the row's end counts just for the pixels still due.
            const size_t n = std::min(size_t(c), x - done);
            for (size_t i = 0; i < n; ++i) ++counts[p[i]];
            p += c;
            done += n;
        } else if (c < 0) {
            const size_t n = std::min(size_t(-c), x - done);
            counts[*p++] += n;
            done += n;
        }
    }
}

inline bool matches(const unsigned char *rgbRow, size_t x, size_t j, const unsigned char *color) {
    return rgbRow[j] == color[0] && rgbRow[x + j] == color[1] && rgbRow[2 * x + j] == color[2];
}

// Literal pixels are tested one by one; a run takes the index when its first pixel matches, so
// the row keeps its length and items.
void replaceInPackByteRow(unsigned char *row, unsigned char index, const unsigned char *rgbRow, size_t x,
                          const unsigned char *color) {
    if (!row) return;
    // done is the pixel column while p moves by code bytes, and rgbRow has to be read by column:
    // after a 03 and its three literals p is 4 bytes on, done is 3.
    size_t done = 0;
    unsigned char *p = row;
    while (done < x) {
        const int c = int8_t(*p++);
        if (c > 0) {
            const size_t n = std::min(size_t(c), x - done);
            for (size_t i = 0; i < n; ++i)
                if (matches(rgbRow, x, done + i, color)) p[i] = index;
            p += c;
            done += n;
        } else if (c < 0) {
            if (matches(rgbRow, x, done, color)) *p = index;
            ++p;
            done += std::min(size_t(-c), x - done);
        }
    }
}

}  // namespace

}  // namespace vek

extern "C" {

// Turns planar rows into four interleaved bytes a pixel; rgba must hold 4 * x * y bytes.
VEK_EXPORT int imageRUX_RGBToRGBA(unsigned char *rgba, const unsigned char *rgb, const ImageSize *size, int stop) {
    return vek::guarded([&] {
        if (vek::pixels(*size) == 0) return 0;
        const size_t x = size_t(size->x);
        vek::StopPoll poll(stop);
        for (int32_t r = 0; r < size->y; ++r) {
            if (int answer = poll.plain()) return answer;
            const unsigned char *red = rgb + 3 * x * size_t(r), *green = red + x, *blue = green + x;
            unsigned char *out = rgba + 4 * x * size_t(r);
            for (size_t i = 0; i < x; ++i, out += 4) {
                out[0] = red[i];
                out[1] = green[i];
                out[2] = blue[i];
                // The fourth byte is 0, not 255, so a reader that takes it for opacity sees a
                // fully transparent picture.
                out[3] = 0;
            }
        }
        return 0;
    });
}

// *map must be set before the call: null gets a new buffer, and another value is taken as the
// caller's own.
VEK_EXPORT int imageRUX_RGBToMapWithGamma(unsigned char **map, const unsigned char *rgb, const ImageSize *size,
                                          const unsigned char *red, const unsigned char *green,
                                          const unsigned char *blue, int count, double gamma, int stop) {
    if (!map) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return vek::rgbToMap(map, rgb, *size, {red, green, blue}, count, gamma, stop); });
}

// Unlike the variant with gamma, this clears *map first, so a buffer it pointed to is neither
// reused nor freed.
VEK_EXPORT int imageRUX_RGBToMap(unsigned char **map, const unsigned char *rgb, const ImageSize *size,
                                 const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                 int count, int stop) {
    if (!map) return IMAGE_ERR_BAD_ARG;
    *map = nullptr;
    return vek::guarded([&] { return vek::rgbToMap(map, rgb, *size, {red, green, blue}, count, 1.0, stop); });
}

// *rows is cleared first, so an error leaves null there, while a stop leaves a partly filled row
// array that the caller owns.
VEK_EXPORT int vekImage_RGBToPackByteWithGamma(unsigned char ***rows, const unsigned char *rgb,
                                               const ImageSize *size, const unsigned char *red,
                                               const unsigned char *green, const unsigned char *blue, int count,
                                               double gamma, int stop) {
    if (!rows) return IMAGE_ERR_BAD_ARG;
    *rows = nullptr;
    return vek::guarded([&] { return vek::rgbToPackByte(rows, rgb, *size, {red, green, blue}, count, gamma, stop); });
}

VEK_EXPORT int vekImage_RGBToPackByte(unsigned char ***rows, const unsigned char *rgb, const ImageSize *size,
                                      const unsigned char *red, const unsigned char *green,
                                      const unsigned char *blue, int count, int stop) {
    if (!rows) return IMAGE_ERR_BAD_ARG;
    *rows = nullptr;
    return vek::guarded([&] { return vek::rgbToPackByte(rows, rgb, *size, {red, green, blue}, count, 1.0, stop); });
}

// packed decides what *image becomes: an array of row pointers or one block of x * y indices. The
// caller must remember which, as the void pointer does not say.
VEK_EXPORT int vekImage_extRGBToMap(void **image, const unsigned char *rgb, const ImageSize *size,
                                    const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                    int count, int packed, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return vek::guarded([&] {
        int status;
        if (packed) {
            // The typed locals are needed because the address of a void pointer does not convert
            // to the types the two functions take. They start as null, so *image is null after an
            // error, and a null map makes rgbToMap allocate.
            unsigned char **rows = nullptr;
            status = vek::rgbToPackByte(&rows, rgb, *size, {red, green, blue}, count, 1.0, stop);
            *image = rows;
        } else {
            unsigned char *map = nullptr;
            status = vek::rgbToMap(&map, rgb, *size, {red, green, blue}, count, 1.0, stop);
            *image = map;
        }
        return status;
    });
}

VEK_EXPORT int imageRUX_mapToRGBBuffer(unsigned char *rgb, const unsigned char *map, const ImageSize *size,
                                       const unsigned char *red, const unsigned char *green,
                                       const unsigned char *blue, int stop) {
    return vek::guarded([&] { return vek::mapToRgbRows(rgb, map, *size, {red, green, blue}, stop); });
}

VEK_EXPORT int imageRUX_mapToRGB(unsigned char **rgb, const unsigned char *map, const ImageSize *size,
                                 const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                 int stop) {
    if (!rgb) return IMAGE_ERR_BAD_ARG;
    *rgb = nullptr;
    return vek::guarded([&] { return vek::mapToRgb(rgb, map, *size, {red, green, blue}, stop); });
}

// packed must match how the image was built: the same pointer is read as an array of row pointers
// or as one index block, with nothing to tell them apart.
VEK_EXPORT int vekImage_extMapToRGB(unsigned char **rgb, const void *image, const ImageSize *size,
                                    const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                    int packed, int stop) {
    if (!rgb) return IMAGE_ERR_BAD_ARG;
    *rgb = nullptr;
    return vek::guarded([&] {
        if (packed)
            return vek::packByteToRgb(rgb, static_cast<unsigned char *const *>(image), *size, {red, green, blue},
                                      stop);
        return vek::mapToRgb(rgb, static_cast<const unsigned char *>(image), *size, {red, green, blue}, stop);
    });
}

VEK_EXPORT void imageRUX_applyGamma(unsigned char *out, const unsigned char *in, const ImageSize *size,
                                    double gamma) {
    vek::gammaBytes(out, in, 3 * vek::pixels(*size), gamma);
}

VEK_EXPORT void imageRUX_applyGammaToPalette(unsigned char *red, unsigned char *green, unsigned char *blue,
                                             int count, double gamma) {
    // Negative counts become 0 before the cast, which would turn -1 into a huge length.
    const size_t n = size_t(std::clamp(count, 0, 256));
    vek::gammaBytes(red, red, n, gamma);
    vek::gammaBytes(green, green, n, gamma);
    vek::gammaBytes(blue, blue, n, gamma);
}

VEK_EXPORT void imageRUX_negate(unsigned char *out, const unsigned char *in, const ImageSize *size) {
    // Flipping the bits gives 255 - v, so 10 becomes 245 and a second call restores the picture.
    // out may be the same buffer as in.
    const size_t n = 3 * vek::pixels(*size);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(~in[i]);
}

// count comes back as given: 300 returns 300, though just the first 256 entries change.
VEK_EXPORT int imageRUX_negatePalette(unsigned char *red, unsigned char *green, unsigned char *blue, int count) {
    for (int i = 0; i < std::min(count, 256); ++i) {
        red[i] = uint8_t(~red[i]);
        green[i] = uint8_t(~green[i]);
        blue[i] = uint8_t(~blue[i]);
    }
    return count;
}

VEK_EXPORT int vekImage_tintPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int count,
                                    const unsigned char *tint) {
    for (int i = 0; i < std::min(count, 256); ++i) {
        red[i] = vek::tinted(tint[0], red[i]);
        green[i] = vek::tinted(tint[1], green[i]);
        blue[i] = vek::tinted(tint[2], blue[i]);
    }
    return count;
}

// Tints in place and returns nothing, so the caller cannot tell a stop from a finished run: rows
// above the stop are tinted and the rest are as before. Calling again would tint the first ones
// twice.
VEK_EXPORT void vekImage_tintImage(unsigned char *rgb, const ImageSize *size, const unsigned char *tint, int stop) {
    vek::guardedVoid([&] {
        if (vek::pixels(*size) == 0) return;
        uint8_t table[3][256];
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) table[c][v] = vek::tinted(tint[c], v);
        const size_t x = size_t(size->x);
        vek::StopPoll poll(stop);
        for (int32_t r = 0; r < size->y; ++r) {
            if (poll.progress(size->y, r)) return;
            unsigned char *row = rgb + 3 * x * size_t(r);
            for (int c = 0; c < 3; ++c)
                for (size_t i = 0; i < x; ++i) row[c * x + i] = table[c][row[c * x + i]];
        }
    });
}

// usage must hold 256 bytes. Nonzero means the index occurs, but the values differ by form: a flat
// map gives 1, a packed image the number of pixels up to 255.
VEK_EXPORT void vekImage_getMapUsage(unsigned char *usage, const void *image, const ImageSize *size, int packed) {
    std::memset(usage, 0, 256);
    if (vek::pixels(*size) == 0) return;
    const size_t x = size_t(size->x);
    if (!packed) {
        auto *map = static_cast<const unsigned char *>(image);
        const size_t n = x * size_t(size->y);
        for (size_t i = 0; i < n; ++i) usage[map[i]] = 1;
        return;
    }
    uint64_t counts[256] = {};
    auto *rows = static_cast<unsigned char *const *>(image);
    for (int32_t r = 0; r < size->y; ++r) vek::countPackByteRow(counts, rows[r], x);
    // Counting in 64 bits and capping here matters: a cast alone would turn 256 pixels into 0,
    // which reads as an unused index.
    for (int i = 0; i < 256; ++i) usage[i] = uint8_t(std::min<uint64_t>(counts[i], 255));
}

// The colour is looked for in rgb, not in a palette, so rgb must be the planar picture of the same
// size that belongs to the map.
VEK_EXPORT void vekImage_setMapIfRGBMatch(void *image, int index, const unsigned char *rgb, const ImageSize *size,
                                          const unsigned char *color, int packed) {
    if (vek::pixels(*size) == 0) return;
    const size_t x = size_t(size->x);
    // Just the low 8 bits of index are kept: 256 would write index 0.
    const auto value = uint8_t(index);
    for (int32_t r = 0; r < size->y; ++r) {
        const unsigned char *rgbRow = rgb + 3 * x * size_t(r);
        if (packed) {
            vek::replaceInPackByteRow(static_cast<unsigned char **>(image)[r], value, rgbRow, x, color);
            continue;
        }
        unsigned char *row = static_cast<unsigned char *>(image) + x * size_t(r);
        for (size_t j = 0; j < x; ++j)
            if (vek::matches(rgbRow, x, j, color)) row[j] = value;
    }
}

}  // extern "C"

// Conversions of pictures between layouts. Every path reads the input a row at a time into one
// common form (RGBA, or grey where the result is grey or bilevel) and writes the result's row, so
// that a conversion holds the two pictures and a few rows; rows are independent (and shared out
// among the threads) except where error diffusion carries from one row to the next.
#include "color/picture_convert.h"

#include <algorithm>
#include <cstring>

#include "color/dither.h"
#include "color/nearest.h"
#include "color/palette_optimizer.h"
#include "color/picture_rows.h"
#include "core/memory.h"
#include "core/workers.h"

namespace vek {
namespace {

// Pixels of an alpha below this become the transparent entry of a reduced indexed picture; the
// others count as opaque.
constexpr int kTransparentBelow = 128;

// Rows of scratch for every thread: an RGBA row and a row of a byte a pixel.
class RowScratch {
public:
    int allocate(int threads, int32_t width) {
        width_ = size_t(width);
        block_ = Scratch::tagged(tag("PCnv"), size_t(threads) * 5 * width_);
        return block_ ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    uint8_t *rgba(int thread) const { return block_.data() + size_t(thread) * 5 * width_; }
    uint8_t *bytes(int thread) const { return rgba(thread) + 4 * width_; }

private:
    Scratch block_;
    size_t width_ = 0;
};

struct Conversion {
    const VekPicture &in;
    VekPicture &out;
    const ConvertSettings &settings;
    int threads;
    RowScratch rows;

    int32_t width() const { return in.width; }
    // Runs body(thread, y) for every row, shared out among the threads.
    template <class F>
    int eachRow(F &&body) {
        return runBands(threads, in.height, bandRowsFor(threads, in.height, 16), settings.stop,
                        [&](int thread, int32_t from, int32_t to) {
                            for (int32_t y = from; y < to; ++y) body(thread, y);
                        });
    }
    // Runs body(y) for every row in order on the caller's thread, asking the stop before each.
    template <class F>
    int eachRowInOrder(F &&body) {
        for (int32_t y = 0; y < in.height; ++y) {
            if (settings.stop.progress(in.height, y)) return IMAGE_ERR_ABORTED;
            body(y);
        }
        return 0;
    }
    uint8_t *rgbaRow(int thread, int32_t y) {
        uint8_t *rgba = rows.rgba(thread);
        pix::rowToRgba(in, y, 0, width(), rgba);
        return rgba;
    }
};

int copyRows(Conversion &c) {
    const size_t bytes = *layoutRowBytes(c.width(), c.in.layout);
    c.out.paletteCount = c.in.paletteCount;
    c.out.transparentIndex = c.in.transparentIndex;
    std::memcpy(c.out.palette, c.in.palette, sizeof c.in.palette);
    return c.eachRow([&](int, int32_t y) { std::memcpy(pix::rowOf(c.out, y), pix::rowOf(c.in, y), bytes); });
}

int toByteLayout(Conversion &c, int layout) {
    return c.eachRow([&](int t, int32_t y) {
        pix::rgbaToRow(c.rgbaRow(t, y), c.width(), layout, c.settings.background, pix::rowOf(c.out, y));
    });
}

int toBilevel(Conversion &c) {
    if (!c.settings.dither)
        return c.eachRow([&](int t, int32_t y) {
            uint8_t *grey = c.rows.bytes(t);
            pix::rgbaToFlatGrey(c.rgbaRow(t, y), c.width(), c.settings.background, grey);
            pix::packBilevel(grey, c.width(), false, pix::rowOf(c.out, y));
        });
    static const uint8_t blackWhite[2] = {0, 255};
    Ditherer ditherer(2, blackWhite, blackWhite, blackWhite, c.width());
    if (!ditherer) return IMAGE_ERR_NO_MEMORY;
    return c.eachRowInOrder([&](int32_t y) {
        uint8_t *grey = c.rows.bytes(0), *bits = c.rows.rgba(0);
        pix::rgbaToFlatGrey(c.rgbaRow(0, y), c.width(), c.settings.background, grey);
        ditherer.row(bits, grey, grey, grey, c.width());
        pix::packBilevel(bits, c.width(), true, pix::rowOf(c.out, y));
    });
}

// ---- Indexed results

// The distinct colours of a picture, up to a limit, in a small open-addressed table. Every pixel
// of alpha 0 counts as the one transparent colour, which keeps the first such pixel's colour.
class ColourSet {
public:
    static constexpr int kSlots = 1024;  // more than four times the largest palette

    int allocate() {
        table_ = Scratch::zeroed(tag("PCol"), kSlots * (sizeof(uint32_t) + sizeof(uint16_t)));
        return table_ ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    // False once more than `limit` colours were seen.
    bool add(const uint8_t *rgba, int limit) {
        if (rgba[3] == 0) {
            if (!seen_) transparent_ = VekColor{rgba[0], rgba[1], rgba[2], 0}, seen_ = true;
            return count() <= limit;
        }
        const uint32_t key = keyOf(rgba);
        const uint32_t at = slot(key);
        uint32_t *keys = table_.as<uint32_t>();
        if (keys[at] == key) return true;
        if (count() + 1 > limit) return false;
        keys[at] = key;
        ++count_;
        return true;
    }
    int count() const { return count_ + (seen_ ? 1 : 0); }
    // Sorts the colours into the palette (the transparent colour last) and numbers them.
    void makePalette(VekPicture &out) {
        uint32_t *keys = table_.as<uint32_t>();
        uint32_t sorted[257];
        int n = 0;
        for (int i = 0; i < kSlots; ++i)
            if (keys[i]) sorted[n++] = keys[i];
        std::sort(sorted, sorted + n);
        uint16_t *values = indices();
        for (int i = 0; i < n; ++i) {
            out.palette[i] = VekColor{uint8_t(sorted[i] >> 24), uint8_t(sorted[i] >> 16), uint8_t(sorted[i] >> 8),
                                      uint8_t(sorted[i])};
            values[slot(sorted[i])] = uint16_t(i);
        }
        out.paletteCount = n + (seen_ ? 1 : 0);
        out.transparentIndex = seen_ ? n : -1;
        if (seen_) out.palette[n] = transparent_;
    }
    uint8_t indexOf(const uint8_t *rgba) const {
        return rgba[3] == 0 ? uint8_t(count_) : uint8_t(indices()[slot(keyOf(rgba))]);
    }

private:
    static uint32_t keyOf(const uint8_t *p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // The slot holding the key, or the empty one where it goes (0, as alpha 0 is never a key).
    uint32_t slot(uint32_t key) const {
        const uint32_t *keys = table_.as<uint32_t>();
        uint32_t at = (key * 2654435761u) >> 22;
        while (keys[at] != 0 && keys[at] != key) at = (at + 1) & (kSlots - 1);
        return at;
    }
    uint16_t *indices() const { return reinterpret_cast<uint16_t *>(table_.as<uint32_t>() + kSlots); }

    Scratch table_;
    int count_ = 0;  // opaque or partly transparent colours
    bool seen_ = false;
    VekColor transparent_{};
};

// Collects the colours of the picture; `fits` tells whether there were at most `limit`.
int collectColours(Conversion &c, ColourSet &set, int limit, bool &fits) {
    fits = true;
    for (int32_t y = 0; y < c.in.height && fits; ++y) {
        if (c.settings.stop.progress(c.in.height, y)) return IMAGE_ERR_ABORTED;
        const uint8_t *rgba = c.rgbaRow(0, y);
        uint32_t previous = 0;
        for (int32_t x = 0; x < c.width() && fits; ++x, rgba += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, rgba, 4);
            if (x > 0 && pixel == previous) continue;
            previous = pixel;
            fits = set.add(rgba, limit);
        }
    }
    return 0;
}

int exactIndexed(Conversion &c, ColourSet &set) {
    set.makePalette(c.out);
    return c.eachRow([&](int t, int32_t y) {
        const uint8_t *rgba = c.rgbaRow(t, y);
        uint8_t *out = pix::rowOf(c.out, y);
        for (int32_t x = 0; x < c.width(); ++x) out[x] = set.indexOf(rgba + 4 * size_t(x));
    });
}

// Bilevel as the two-entry palette black, white (the index is the bit); grey as the 256 greys.
int rampIndexed(Conversion &c, int entries) {
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = uint8_t(i * 255 / (entries - 1));
        c.out.palette[i] = VekColor{v, v, v, 255};
    }
    c.out.paletteCount = entries;
    return c.eachRow([&](int, int32_t y) {
        const uint8_t *in = pix::rowOf(c.in, y);
        uint8_t *out = pix::rowOf(c.out, y);
        if (entries == 2)
            for (int32_t x = 0; x < c.width(); ++x) out[x] = uint8_t(pix::bitAt(in, x));
        else
            std::memcpy(out, in, size_t(c.width()));
    });
}

// The median-cut palette of the opaque pixels (alpha of at least kTransparentBelow), with one
// transparent entry after it when other pixels are there and the palette has room for it.
int reducedPalette(Conversion &c, int colors, bool &transparent) {
    palette::MedianCut cut;
    if (cut.allocate()) return IMAGE_ERR_NO_MEMORY;
    transparent = false;
    const bool alpha = colors >= 2;
    for (int32_t y = 0; y < c.in.height; ++y) {
        if (c.settings.stop.progress(c.in.height, y)) return IMAGE_ERR_ABORTED;
        const uint8_t *rgba = c.rgbaRow(0, y);
        for (int32_t x = 0; x < c.width(); ++x, rgba += 4) {
            if (alpha && rgba[3] < kTransparentBelow)
                transparent = true;
            else
                cut.add(rgba[0], rgba[1], rgba[2]);
        }
    }
    uint8_t red[256], green[256], blue[256];
    const int count = cut.palette(red, green, blue, colors - (transparent ? 1 : 0));
    for (int i = 0; i < count; ++i) c.out.palette[i] = VekColor{red[i], green[i], blue[i], 255};
    c.out.paletteCount = count;
    if (transparent) {
        c.out.palette[count] = VekColor{0, 0, 0, 0};
        c.out.transparentIndex = count;
        c.out.paletteCount = count + 1;
    }
    return 0;
}

void markTransparent(const Conversion &c, const uint8_t *rgba, uint8_t *out) {
    if (c.out.transparentIndex < 0) return;
    for (int32_t x = 0; x < c.width(); ++x)
        if (rgba[4 * size_t(x) + 3] < kTransparentBelow) out[x] = uint8_t(c.out.transparentIndex);
}

int ditheredIndexed(Conversion &c, int count) {
    uint8_t red[256], green[256], blue[256];
    for (int i = 0; i < count; ++i) red[i] = c.out.palette[i].r, green[i] = c.out.palette[i].g, blue[i] = c.out.palette[i].b;
    Ditherer ditherer(count, red, green, blue, c.width());
    if (!ditherer) return IMAGE_ERR_NO_MEMORY;
    return c.eachRowInOrder([&](int32_t y) {
        const uint8_t *rgba = c.rgbaRow(0, y);
        uint8_t *out = pix::rowOf(c.out, y);
        ditherer.row(out, rgba, rgba + 1, rgba + 2, c.width(), 4);
        markTransparent(c, rgba, out);
    });
}

int nearestIndexed(Conversion &c, int count) {
    NearestColour nearest;
    if (nearest.build(c.out.palette, count)) return IMAGE_ERR_NO_MEMORY;
    return c.eachRow([&](int t, int32_t y) {
        const uint8_t *rgba = c.rgbaRow(t, y);
        uint8_t *out = pix::rowOf(c.out, y);
        nearest.mapRow(rgba, c.width(), 4, out);
        markTransparent(c, rgba, out);
    });
}

int toIndexed(Conversion &c) {
    const int colors = palette::targetColors(c.settings.colors);
    if (c.in.layout == VEK_LAYOUT_BILEVEL && colors >= 2) return rampIndexed(c, 2);
    if (c.in.layout == VEK_LAYOUT_GREY && colors >= 256) return rampIndexed(c, 256);
    ColourSet set;
    if (set.allocate()) return IMAGE_ERR_NO_MEMORY;
    bool fits = false;
    if (int status = collectColours(c, set, colors, fits)) return status;
    if (fits) return exactIndexed(c, set);
    bool transparent = false;
    if (int status = reducedPalette(c, colors, transparent)) return status;
    const int opaque = c.out.paletteCount - (transparent ? 1 : 0);
    if (opaque == 0) {  // nothing but transparent pixels
        std::memset(c.out.pixels, 0, size_t(c.out.stride) * size_t(c.out.height));
        return 0;
    }
    return c.settings.dither ? ditheredIndexed(c, opaque) : nearestIndexed(c, opaque);
}

int fill(Conversion &c, int layout) {
    const bool reducesPalette =
        layout == VEK_LAYOUT_INDEXED && palette::targetColors(c.settings.colors) < c.in.paletteCount;
    if (layout == c.in.layout && !reducesPalette) return copyRows(c);
    switch (layout) {
    case VEK_LAYOUT_BILEVEL: return toBilevel(c);
    case VEK_LAYOUT_INDEXED: return toIndexed(c);
    default: return toByteLayout(c, layout);
    }
}

}  // namespace

int convertPicture(const VekPicture &in, int layout, const ConvertSettings &settings, PictureOwner &out) {
    if (!pix::validPicture(in) || !validLayout(layout)) return IMAGE_ERR_BAD_ARG;
    PictureOwner made;
    if (int status = made.create(in.width, in.height, layout, false)) return status;
    if (int status = made.copyMetadata(in)) return status;
    Conversion c{in, *made, settings, threadsFor(settings.threads, uint64_t(in.width) * uint64_t(in.height)), {}};
    if (c.rows.allocate(c.threads, in.width)) return IMAGE_ERR_NO_MEMORY;
    if (int status = fill(c, layout)) return status;
    out = std::move(made);
    return 0;
}

}  // namespace vek

// Error-diffusion ditherer: true-colour rows to palette indices, one row at a time.
#include "color/dither.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/guard.h"
#include "vekimage/palette.h"

namespace vek {

void buildGammaTable(double gamma, uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        double v = 255.0 * std::pow(i / 255.0, 1.0 / gamma) + 0.499999;
        // A gamma of 0, below 0 or NaN gives values outside the byte range (or none at all); keep
        // the conversion to an integer defined.
        if (!(v >= 0.0)) v = 0.0;
        if (v > 255.0) v = 255.0;
        table[i] = uint8_t(v);
    }
}

Scratch gammaTable(double gamma) {
    if (gamma == 1.0) return {};
    Scratch table = Scratch::tagged(tag("Gama"), 256);
    if (table) buildGammaTable(gamma, table.data());
    return table;
}

namespace {

constexpr int errorLimit = 127;
constexpr uint8_t noIndex = 255;  // also the reason index 255 is never handed out
constexpr int maxUsable = 255;
constexpr int cacheCells = 32 * 32 * 32;
constexpr int coarseCells = 4 * 4 * 4;

struct Candidates {
    bool built;
    uint16_t count;
    uint8_t index[256];
};

// An error term per channel; pixel i of a row uses entry i + 1, so entries 0 and width + 1 are margins.
struct Error {
    int16_t r, g, b;
};

constexpr auto identityTable = [] {
    struct Table {
        uint8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) t.v[i] = uint8_t(i);
    return t;
}();

inline int cacheCell(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }

// Sample plus carried error, kept inside 0..254. The cap is 254, not 255: files written by the
// library depend on the exact indices this gives, so pure white carries an error of -1 on.
inline int adjusted(int sample, int error) {
    const int v = sample + error;
    return v < 0 ? 0 : (v >= 255 ? 254 : v);
}

// The shares of one channel's error: 3/16 below left, 5/16 below, 1/16 below right and the rest
// to the right, each by truncating division of what is left, so the four always add up to the
// error (clamped to +-127) exactly. Tabulated for every raw error, sample 0..254 minus palette 0..255.
struct Shares {
    int8_t belowLeft, below, belowRight, right;
};
constexpr int minRawError = -255, maxRawError = 254;

constexpr auto shareTable = [] {
    struct Table {
        Shares v[maxRawError - minRawError + 1];
    } t{};
    for (int raw = minRawError; raw <= maxRawError; ++raw) {
        int e = raw < -errorLimit ? -errorLimit : (raw > errorLimit ? errorLimit : raw);
        const int a = (3 * e) / 16;
        e -= a;
        const int b = (5 * e) / 13;
        e -= b;
        const int c = e / 8;
        e -= c;
        t.v[raw - minRawError] = {int8_t(a), int8_t(b), int8_t(c), int8_t(e)};
    }
    return t;
}();

inline const Shares &shares(int rawError) { return shareTable.v[rawError - minRawError]; }

// Adds one channel's shares for the next row: below left, below and below right of pixel i are
// next-row entries i, i + 1 and i + 2.
inline void spreadDown(const Shares &s, int16_t &belowLeft, int16_t &below, int16_t &belowRight) {
    belowLeft = int16_t(belowLeft + s.belowLeft);
    below = int16_t(below + s.below);
    belowRight = int16_t(belowRight + s.belowRight);
}

}  // namespace

// The search for the closest palette colour is made cheap by two caches that live as long as one
// initialisation: an index per 8x8x8 cell of the error-adjusted colour space, and per 64x64x64
// coarse cell the list of palette entries near it (built on first use). The two error rows follow.
struct Ditherer::Work {
    uint8_t cache[cacheCells];
    Candidates lists[coarseCells];
    Error *current;
    Error *next;
    // The two error rows, 2 * (width + 2) entries, follow the record in the same block.
    Error *rows() { return reinterpret_cast<Error *>(this + 1); }
};

// Out of line: it runs once per colour cell, and inlined it would crowd the pixel loop's registers.
[[gnu::noinline]] uint8_t Ditherer::closest(int r, int g, int b) {
    Work &w = *work_.as<Work>();
    Candidates &list = w.lists[(r >> 6) << 4 | (g >> 6) << 2 | (b >> 6)];
    if (!list.built) {
        // The coarse cell and its up to 26 neighbours.
        const int cr = r >> 6, cg = g >> 6, cb = b >> 6;
        int n = 0;
        for (int i = 0; i < usable_; ++i) {
            if (std::abs((red_[i] >> 6) - cr) <= 1 && std::abs((green_[i] >> 6) - cg) <= 1 &&
                std::abs((blue_[i] >> 6) - cb) <= 1)
                list.index[n++] = uint8_t(i);
        }
        list.count = uint16_t(n);
        list.built = true;
    }
    if (list.count == 0) return 0;
    int best = list.index[0];
    int bestDistance = 1 << 30;
    for (int k = 0; k < list.count; ++k) {
        const int i = list.index[k];
        const int dr = r - red_[i], dg = g - green_[i], db = b - blue_[i];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return uint8_t(best);
}

int Ditherer::initialize(int paletteCount, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int width,
                         double gamma) {
    cleanup();
    if (width < 0) return -1;
    if (width == 0) {  // nothing to dither: stays uninitialised and holds nothing
        ok_ = true;
        return 0;
    }
    const int64_t rowEntries = 2 * (int64_t(width) + 2);
    auto bytes = checkedProduct(rowEntries, sizeof(Error));
    if (!bytes) return -1;
    work_ = Scratch::tagged(tag("Dith"), sizeof(Work) + *bytes);
    if (!work_) return -1;
    Work &w = *work_.as<Work>();
    std::memset(w.cache, noIndex, sizeof w.cache);
    for (Candidates &list : w.lists) list.built = false;
    std::memset(static_cast<void *>(w.rows()), 0, *bytes);
    w.current = w.rows();
    w.next = w.rows() + (width + 2);

    static const uint8_t noColour[1] = {0};
    red_ = green_ = blue_ = noColour;
    usable_ = 0;
    if (paletteCount > 0 && red && green && blue) {
        red_ = red;
        green_ = green;
        blue_ = blue;
        usable_ = std::min(paletteCount, maxUsable);
    }
    gamma_ = gammaTable(gamma);
    lookup_ = gamma_ ? gamma_.data() : identityTable.v;
    width_ = width;
    ok_ = true;
    return 0;
}

void Ditherer::row(uint8_t *mapRow, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int pixelCount,
                   int step) {
    // A row of no pixels still moves on to the next row: the error carried so far is dropped.
    if (width_ == 0 || pixelCount > width_) return;
    Work &w = *work_.as<Work>();
    Error *cur = w.current;
    Error *nxt = w.next;
    std::memset(static_cast<void *>(nxt), 0, sizeof(Error) * size_t(width_ + 2));
    const uint8_t *lookup = lookup_;
    const uint8_t *pr = red_, *pg = green_, *pb = blue_;
    uint8_t *cache = w.cache;
    const ptrdiff_t stride = step;
    // The error carried into pixel i: the row above's share plus the right share of pixel i - 1.
    // It is the loop's critical path, so it stays in registers rather than going through cur.
    int er = cur[1].r, eg = cur[1].g, eb = cur[1].b;
    for (int i = 0; i < pixelCount; ++i) {
        const int r = adjusted(lookup[*red], er);
        const int g = adjusted(lookup[*green], eg);
        const int b = adjusted(lookup[*blue], eb);
        red += stride;
        green += stride;
        blue += stride;
        uint8_t &cell = cache[cacheCell(r, g, b)];
        if (cell == noIndex) [[unlikely]]
            cell = closest(r, g, b);
        const int index = cell;
        mapRow[i] = uint8_t(index);
        const Shares &sr = shares(r - pr[index]);
        const Shares &sg = shares(g - pg[index]);
        const Shares &sb = shares(b - pb[index]);
        er = cur[i + 2].r + sr.right;
        eg = cur[i + 2].g + sg.right;
        eb = cur[i + 2].b + sb.right;
        spreadDown(sr, nxt[i].r, nxt[i + 1].r, nxt[i + 2].r);
        spreadDown(sg, nxt[i].g, nxt[i + 1].g, nxt[i + 2].g);
        spreadDown(sb, nxt[i].b, nxt[i + 1].b, nxt[i + 2].b);
    }
    w.current = nxt;
    w.next = cur;
}

void Ditherer::cleanup() {
    work_.reset();
    gamma_.reset();
    width_ = 0;
    usable_ = 0;
    ok_ = false;
    red_ = green_ = blue_ = nullptr;
    lookup_ = nullptr;
}

namespace dither {

Ditherer &module() {
    static Ditherer instance;
    return instance;
}

}  // namespace dither

}  // namespace vek

extern "C" {

VEK_EXPORT int imageRUX_ditherInitializeWithGamma(int paletteCount, const unsigned char *red,
                                                  const unsigned char *green, const unsigned char *blue,
                                                  int width, double gamma) {
    return vek::guarded([&] { return vek::dither::module().initialize(paletteCount, red, green, blue, width, gamma); });
}

VEK_EXPORT int imageRUX_ditherInitialize(int paletteCount, const unsigned char *red, const unsigned char *green,
                                         const unsigned char *blue, int width) {
    return vek::guarded([&] { return vek::dither::module().initialize(paletteCount, red, green, blue, width, 1.0); });
}

VEK_EXPORT int imageRUX_ditherRowWithOffset(unsigned char *mapRow, const unsigned char *red,
                                            const unsigned char *green, const unsigned char *blue,
                                            int pixelCount, int step) {
    vek::guardedVoid([&] { vek::dither::module().row(mapRow, red, green, blue, pixelCount, step); });
    return -1;
}

VEK_EXPORT int imageRUX_ditherRow(unsigned char *mapRow, const unsigned char *red, const unsigned char *green,
                                  const unsigned char *blue, int pixelCount) {
    vek::guardedVoid([&] { vek::dither::module().row(mapRow, red, green, blue, pixelCount, 1); });
    return -1;
}

VEK_EXPORT void imageRUX_ditherCleanup(void) { vek::guardedVoid([] { vek::dither::module().cleanup(); }); }

}  // extern "C"

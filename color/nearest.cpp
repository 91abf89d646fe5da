#include "color/nearest.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vek {
namespace {

// The squared distances from a palette entry to the nearest and to the farthest colour of the
// cell [lo, lo + side) in each channel.
struct Reach {
    int nearest, farthest;
};

Reach reach(const VekColor &c, const int lo[3], int side) {
    const int value[3] = {c.r, c.g, c.b};
    Reach d{0, 0};
    for (int k = 0; k < 3; ++k) {
        const int hi = lo[k] + side - 1;
        const int below = value[k] < lo[k] ? lo[k] - value[k] : value[k] > hi ? value[k] - hi : 0;
        const int far = std::max(std::abs(value[k] - lo[k]), std::abs(value[k] - hi));
        d.nearest += below * below;
        d.farthest += far * far;
    }
    return d;
}

}  // namespace

int NearestColour::build(const VekColor *palette, int count) {
    palette_ = palette;
    count_ = std::clamp(count, 1, 256);
    // The entry nearest to any colour of a cell is no farther from the cell than the smallest
    // farthest distance of all entries: only the entries within that reach are candidates.
    auto candidates = [&](int cell, auto &&take) {
        const int bits = 8 - kShift, mask = kSide - 1;
        const int lo[3] = {(cell >> 2 * bits & mask) << kShift, (cell >> bits & mask) << kShift, (cell & mask) << kShift};
        int bound = INT_MAX;
        for (int i = 0; i < count_; ++i) bound = std::min(bound, reach(palette[i], lo, 1 << kShift).farthest);
        for (int i = 0; i < count_; ++i)
            if (reach(palette[i], lo, 1 << kShift).nearest <= bound) take(i);
    };
    size_t total = 0;
    for (int cell = 0; cell < kCells; ++cell) candidates(cell, [&](int) { ++total; });
    table_ = Scratch::tagged(tag("NEAR"), kCells * sizeof(Cell) + total);
    if (!table_) return IMAGE_ERR_NO_MEMORY;
    Cell *cells = table_.as<Cell>();
    uint8_t *lists = table_.data() + kCells * sizeof(Cell);
    uint32_t at = 0;
    for (int cell = 0; cell < kCells; ++cell) {
        cells[cell] = {at, 0};
        candidates(cell, [&](int i) {
            lists[at++] = uint8_t(i);
            ++cells[cell].count;
        });
    }
    return 0;
}

uint8_t NearestColour::find(int r, int g, int b) const {
    const Cell *cells = table_.as<Cell>();
    constexpr int bits = 8 - kShift;
    const Cell &cell = cells[(r >> kShift) << 2 * bits | (g >> kShift) << bits | (b >> kShift)];
    const uint8_t *list = table_.data() + kCells * sizeof(Cell) + cell.first;
    int best = list[0], bestDistance = INT_MAX;
    for (uint32_t k = 0; k < cell.count; ++k) {
        const VekColor &c = palette_[list[k]];
        const int dr = r - c.r, dg = g - c.g, db = b - c.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = list[k];
        }
    }
    return uint8_t(best);
}

void NearestColour::mapRow(const uint8_t *pixels, int32_t count, int step, uint8_t *indices) const {
    for (int32_t i = 0; i < count; ++i, pixels += step) indices[i] = find(pixels[0], pixels[1], pixels[2]);
}

}  // namespace vek

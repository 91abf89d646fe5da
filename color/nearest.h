// The nearest palette colour of any colour, by squared distance in RGB (the lowest index among
// equals), found among the few entries that can be nearest inside its cell of the colour cube.
// Built once for a palette, then read only: rows may be mapped on several threads at once.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "vekimage/picture.h"

namespace vek {

class NearestColour {
public:
    // The candidate lists of every cell: 0 or IMAGE_ERR_NO_MEMORY.
    int build(const VekColor *palette, int count);
    uint8_t find(int r, int g, int b) const;
    // `count` pixels whose red, green and blue are the first bytes of every `step` bytes.
    void mapRow(const uint8_t *pixels, int32_t count, int step, uint8_t *indices) const;

private:
    static constexpr int kShift = 4;  // cells of 16 levels a channel: 16 x 16 x 16 cells
    static constexpr int kSide = 256 >> kShift;
    static constexpr int kCells = kSide * kSide * kSide;
    struct Cell {
        uint32_t first;  // the cell's candidates: count indices from `first` on, in ascending order
        uint32_t count;
    };
    Scratch table_;  // kCells cells, then the candidate indices
    const VekColor *palette_ = nullptr;
    int count_ = 0;
};

}  // namespace vek

// Median-cut palette optimisation over a 32x32x32 histogram of 5-bit colour cells.
#pragma once

#include <cstdint>
#include <span>

#include "core/memory.h"
#include "core/stop.h"
#include "vekimage/types.h"

namespace vek::palette {

// Largest palette the optimiser produces.
inline constexpr int maxColors = 256;

// The requested colour count clamped to 1..256 (anything else means 256).
inline int targetColors(int requested) { return requested >= 1 && requested <= maxColors ? requested : maxColors; }

// Median cut of a row-planar RGB image: 0 with *colorCount and the palette stored, 1 when the
// stop function (plain polling, once per row before it is counted) asked to stop; then nothing
// is stored. An image without pixels gives 0 colours.
int optimize(uint8_t *red, uint8_t *green, uint8_t *blue, int *colorCount, int requested, const uint8_t *image,
             const ImageSize &size, StopPoll stop);

// One frame of a movie as the optimiser sees it: the frame's rectangle of row-planar RGB, each
// row (lastColumn - firstColumn + 1) pixels wide, rows firstRow..lastRow. A null rgb means the
// frame holds no RGB data and is skipped.
struct FrameView {
    const uint8_t *rgb = nullptr;
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    int32_t lastColumn = -1;
    int32_t lastRow = -1;
};

// Median cut over all frames in order. The stop function is polled before each frame and before
// each row; a stop at a row ends that frame, a stop before a frame ends the walk. Returns 1 (and
// stores nothing) when the last poll asked to stop, else 0 with the palette stored.
int optimizeFrames(uint8_t *red, uint8_t *green, uint8_t *blue, int *colorCount, int requested,
                   std::span<const FrameView> frames, StopPoll stop);

// The same median cut over a histogram of its own, for callers that may run on several threads
// at once (the picture API's conversions): the exported functions above keep their one histogram.
class MedianCut {
public:
    // The cleared histogram, from scratch memory: 0 or IMAGE_ERR_NO_MEMORY.
    int allocate();
    // `count` pixels whose red, green and blue are the first three bytes of every `step` bytes.
    void addPixels(const uint8_t *pixels, size_t count, size_t step);
    void add(int red, int green, int blue);
    // The palette of at most `requested` colours (targetColors) of the pixels counted; returns
    // the number of entries, 0 when none was counted.
    int palette(uint8_t *red, uint8_t *green, uint8_t *blue, int requested) const;

private:
    Scratch cells_;
};

}  // namespace vek::palette

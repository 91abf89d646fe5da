// Median-cut palette optimisation.
//
// Pixels are counted into a 32x32x32 histogram of byte counters that saturate at 255 (so one
// colour cannot outweigh the rest of the picture without bound). The colour cube is then cut into
// boxes: always the most populated box that can still be cut, along its longest axis (green first
// on ties), at the median of its slices. Each box gives the colour at its centre.
#include "color/palette_optimizer.h"

#include <array>
#include <cstring>

#include "core/guard.h"
#include "core/stop.h"
#include "vekimage/palette.h"

namespace vek::palette {
namespace {

constexpr int side = 32;
constexpr int cells = side * side * side;

// The histogram of the exported functions' current call; cleared at the start of every call.
// The picture API's conversions count into a MedianCut of their own.
uint8_t moduleHistogram[cells];

inline int cellIndex(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }

inline void countPixel(uint8_t *histogram, int r, int g, int b) {
    uint8_t &h = histogram[cellIndex(r, g, b)];
    h = uint8_t(h + (h != 255));
}

// One row of row-planar RGB: width red bytes, then green, then blue.
void countRow(uint8_t *histogram, const uint8_t *row, size_t width) {
    const uint8_t *red = row, *green = row + width, *blue = row + 2 * width;
    for (size_t i = 0; i < width; ++i) countPixel(histogram, red[i], green[i], blue[i]);
}

struct Box {
    int32_t count;
    uint8_t lo[3], hi[3];  // inclusive cell bounds per channel: red, green, blue
};

// Sum of the counters of the plane `axis = v` inside the box's other bounds.
int sliceSum(const uint8_t *histogram, const Box &box, int axis, int v) {
    int lo[3] = {box.lo[0], box.lo[1], box.lo[2]};
    int hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
    lo[axis] = hi[axis] = v;
    int sum = 0;
    for (int r = lo[0]; r <= hi[0]; ++r)
        for (int g = lo[1]; g <= hi[1]; ++g) {
            const uint8_t *line = &histogram[r << 10 | g << 5];
            for (int b = lo[2]; b <= hi[2]; ++b) sum += line[b];
        }
    return sum;
}

// Moves every bound inwards to the first occupied slice. The box must hold an occupied cell.
void shrink(const uint8_t *histogram, Box &box) {
    for (int axis = 0; axis < 3; ++axis) {
        while (box.lo[axis] < box.hi[axis] && sliceSum(histogram, box, axis, box.lo[axis]) == 0) ++box.lo[axis];
        while (box.lo[axis] < box.hi[axis] && sliceSum(histogram, box, axis, box.hi[axis]) == 0) --box.hi[axis];
    }
}

bool splittable(const Box &box) {
    return box.hi[0] > box.lo[0] || box.hi[1] > box.lo[1] || box.hi[2] > box.lo[2];
}

// The most populated box that can be cut; the later one on equal counts. -1 when none.
int chooseBox(const Box *boxes, int count) {
    int chosen = -1;
    for (int i = 0; i < count; ++i)
        if (splittable(boxes[i]) && (chosen < 0 || boxes[i].count >= boxes[chosen].count)) chosen = i;
    return chosen;
}

// Cuts box at its median slice along its longest axis and appends the upper part. False when the
// box cannot be cut.
bool split(const uint8_t *histogram, Box *boxes, int &count, int chosen) {
    Box &box = boxes[chosen];
    const int dr = box.hi[0] - box.lo[0], dg = box.hi[1] - box.lo[1], db = box.hi[2] - box.lo[2];
    const int axis = (dg >= dr && dg >= db) ? 1 : (dr >= db ? 0 : 2);
    const int lo = box.lo[axis], hi = box.hi[axis];
    if (hi <= lo) return false;

    std::array<int, side> slices{};
    for (int v = lo; v <= hi; ++v) slices[v] = sliceSum(histogram, box, axis, v);
    // The lower part keeps at least the min slice and the upper part at least the max slice.
    const int half = box.count / 2;
    int acc = slices[lo];
    int p = lo + 1;
    while (p < hi && acc + slices[p] <= half) acc += slices[p++];

    Box upper = box;
    upper.lo[axis] = uint8_t(p);
    upper.count = box.count - acc;
    box.hi[axis] = uint8_t(p - 1);
    box.count = acc;
    boxes[count++] = upper;
    shrink(histogram, boxes[count - 1]);
    shrink(histogram, box);
    return true;
}

// The median cut over the counted histogram; returns the number of colours written.
int medianCut(const uint8_t *histogram, uint8_t *red, uint8_t *green, uint8_t *blue, int target) {
    std::array<Box, maxColors> boxes;
    Box &all = boxes[0];
    all = Box{0, {0, 0, 0}, {side - 1, side - 1, side - 1}};
    for (int i = 0; i < cells; ++i) all.count += histogram[i];
    // No pixels: there is no occupied slice to shrink towards, and no colour to give.
    if (all.count == 0) return 0;
    shrink(histogram, all);
    int count = 1;
    while (count < target) {
        const int chosen = chooseBox(boxes.data(), count);
        if (chosen < 0 || !split(histogram, boxes.data(), count, chosen)) break;
    }
    for (int i = 0; i < count; ++i) {
        red[i] = uint8_t((boxes[i].lo[0] + boxes[i].hi[0]) * 4);
        green[i] = uint8_t((boxes[i].lo[1] + boxes[i].hi[1]) * 4);
        blue[i] = uint8_t((boxes[i].lo[2] + boxes[i].hi[2]) * 4);
    }
    return count;
}

}  // namespace

int optimize(uint8_t *red, uint8_t *green, uint8_t *blue, int *colorCount, int requested, const uint8_t *image,
             const ImageSize &size, StopPoll stop) {
    const int target = targetColors(requested);
    std::memset(moduleHistogram, 0, sizeof moduleHistogram);
    const StopPoll &poll = stop;
    const size_t width = size.x > 0 ? size_t(size.x) : 0;
    const int height = width ? size.y : 0;
    for (int y = 0; y < height; ++y) {
        if (poll.plain()) return 1;
        countRow(moduleHistogram, image + size_t(y) * 3 * width, width);
    }
    *colorCount = medianCut(moduleHistogram, red, green, blue, target);
    return 0;
}

int optimizeFrames(uint8_t *red, uint8_t *green, uint8_t *blue, int *colorCount, int requested,
                   std::span<const FrameView> frames, StopPoll stop) {
    const int target = targetColors(requested);
    std::memset(moduleHistogram, 0, sizeof moduleHistogram);
    const StopPoll &poll = stop;
    int last = 0;  // the answer of the latest poll
    for (const FrameView &frame : frames) {
        if ((last = poll.plain())) break;
        if (!frame.rgb) continue;
        const int64_t width = int64_t(frame.lastColumn) - frame.firstColumn + 1;
        if (width <= 0) continue;
        for (int64_t y = 0; y <= int64_t(frame.lastRow) - frame.firstRow; ++y) {
            if ((last = poll.plain())) break;
            countRow(moduleHistogram, frame.rgb + size_t(y) * 3 * size_t(width), size_t(width));
        }
    }
    if (last) return 1;
    *colorCount = medianCut(moduleHistogram, red, green, blue, target);
    return 0;
}

int MedianCut::allocate() {
    cells_ = Scratch::zeroed(tag("MCut"), cells);
    return cells_ ? 0 : IMAGE_ERR_NO_MEMORY;
}

void MedianCut::addPixels(const uint8_t *pixels, size_t count, size_t step) {
    uint8_t *histogram = cells_.data();
    for (size_t i = 0; i < count; ++i, pixels += step) countPixel(histogram, pixels[0], pixels[1], pixels[2]);
}

void MedianCut::add(int red, int green, int blue) { countPixel(cells_.data(), red, green, blue); }

int MedianCut::palette(uint8_t *red, uint8_t *green, uint8_t *blue, int requested) const {
    return medianCut(cells_.data(), red, green, blue, targetColors(requested));
}

}  // namespace vek::palette

extern "C" VEK_EXPORT int imageRUX_getOptimizedPalette(unsigned char *red, unsigned char *green,
                                                       unsigned char *blue, int *colorCount, int maxColors,
                                                       const unsigned char *image, const ImageSize *size,
                                                       int stopFunction) {
    return vek::guarded([&] {
        return vek::palette::optimize(red, green, blue, colorCount, maxColors, image, *size, stopFunction);
    });
}

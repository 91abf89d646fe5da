/*
 * Prepares picture rows for filtering, turns filtered planes back into pixels, and computes filter
 * weights. A row goes through resampledRow, in the layout resampledLayout chose, and then
 * splitPlanes; mergePlanes is the way back for 8-bit planes. Colours are weighted by alpha while
 * they are summed, so that the colour of a transparent pixel does not bleed into its neighbours.
 * For the weights, the caller sizes a block with filterTapsBytes and hands it to buildFilterTaps
 * with the same arguments. Nothing is kept between calls: rows, planes and weights live in the
 * caller's memory.
 */
#include "geometry/picture_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/picture_rows.h"

namespace vek::geo {

int resampledLayout(const VekPicture &in) {
    switch (in.layout) {
    case VEK_LAYOUT_BILEVEL: return VEK_LAYOUT_GREY;
    case VEK_LAYOUT_INDEXED: {
        // A transparent index within 0..255 is enough for RGBA, even when it lies past
        // paletteCount; the loop below looks only at the entries in use.
        bool alpha = in.transparentIndex >= 0 && in.transparentIndex < 256;
        for (int i = 0; i < std::clamp(in.paletteCount, 0, 256); ++i) alpha = alpha || in.palette[i].a != 255;
        return alpha ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB;
    }
    default: return in.layout;
    }
}

const uint8_t *resampledRow(const VekPicture &in, int layout, int32_t y, uint8_t *scratch) {
    if (layout == in.layout) return pix::rowOf(in, y);
    pix::rowToRgba(in, y, 0, in.width, scratch);
    // RGBA keeps its four bytes; RGB and grey (from opaque pixels) are packed down in place.
    const int channels = layoutChannels(layout);
    // Going forwards is what makes packing in place work: the write position never passes the read
    // position. For RGB, pixel 2 moves from bytes 8..10 to bytes 6..8.
    if (channels < 4)
        for (int32_t x = 0; x < in.width; ++x)
            for (int c = 0; c < channels; ++c) scratch[size_t(x) * channels + c] = scratch[4 * size_t(x) + c];
    return scratch;
}

namespace {

// The loops are made for each channel count, so that the compiler lays each one out flat.
// Samples are multiplied by Scale, colours premultiplied by alpha and rounded.
template <int Channels, bool Alpha, int Scale, class T>
void split(const uint8_t *row, int32_t width, T *planes, size_t planeStride) {
    constexpr int colours = Alpha ? Channels - 1 : Channels;
    for (int32_t x = 0; x < width; ++x, row += Channels) {
        if constexpr (Alpha) {
            const int a = row[colours];
            // With Scale 16, a colour of 200 at alpha 128 gives (409600 + 127) / 255 = 1606. The
            // largest sample is 255 * 16 = 4080, well within int16_t.
            for (int c = 0; c < colours; ++c) planes[size_t(c) * planeStride + x] = T((row[c] * a * Scale + 127) / 255);
            planes[size_t(colours) * planeStride + x] = T(a * Scale);
        } else {
            for (int c = 0; c < colours; ++c) planes[size_t(c) * planeStride + x] = T(row[c] * Scale);
        }
    }
}

template <int Scale, class T>
void splitAny(const uint8_t *row, int32_t width, int channels, bool alpha, T *planes, size_t stride) {
    // The key packs both arguments: 3 channels without alpha give 6, 4 with alpha give 9. Other
    // combinations leave the planes unwritten.
    switch (channels * 2 + alpha) {
    case 2: return split<1, false, Scale>(row, width, planes, stride);
    case 5: return split<2, true, Scale>(row, width, planes, stride);
    case 6: return split<3, false, Scale>(row, width, planes, stride);
    case 9: return split<4, true, Scale>(row, width, planes, stride);
    default: return;
    }
}

}  // namespace

void splitPlanes(const uint8_t *row, int32_t width, int channels, bool alpha, uint8_t *planes, size_t planeStride) {
    splitAny<1>(row, width, channels, alpha, planes, planeStride);
}

void splitPlanes(const uint8_t *row, int32_t width, int channels, bool alpha, int16_t *planes, size_t planeStride) {
    splitAny<16>(row, width, channels, alpha, planes, planeStride);
}

void mergePlanes(const uint8_t *planes, size_t planeStride, int32_t width, int channels, bool alpha, uint8_t *row) {
    const int colours = alpha ? channels - 1 : channels;
    for (int32_t x = 0; x < width; ++x, row += channels) {
        const int a = alpha ? planes[size_t(colours) * planeStride + x] : 255;
        for (int c = 0; c < colours; ++c) {
            const int v = planes[size_t(c) * planeStride + x];
            // Undoes the premultiplication: 100 at alpha 128 gives (25500 + 64) / 128 = 199. Alpha
            // 0 has no colour to recover and would divide by zero; the cap is for a colour that
            // exceeds its alpha after filtering.
            row[c] = !alpha ? uint8_t(v) : a == 0 ? 0 : uint8_t(std::min(255, (v * 255 + a / 2) / a));
        }
        if (alpha) row[colours] = uint8_t(a);
    }
}

namespace {

constexpr double kPi = 3.14159265358979323846;

double lanczos3(double x) {
    x = std::fabs(x);
    // The formula below is 0 / 0 at the centre, where its limit is 1.
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = kPi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Mitchell and Netravali's cubic with B = C = 1/3.
double mitchell(double x) {
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    // The two pieces meet at x = 1 with the value 1/18. The centre is 8/9, not 1, so this kernel
    // softens a picture slightly even at an unchanged size.
    if (x < 1.0) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0;
    if (x < 2.0)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0;
    return 0.0;
}

struct Axis {
    double (*kernel)(double);
    double stretch;  // the kernel is widened by this when reducing
    double support;  // in source samples
    int32_t source, target;

    // Pixel centres lie at half positions: from 8 samples to 4, target 0 is centred at 1 * 0.5 -
    // 0.5 + 0.5 = 0.5, midway between samples 0 and 1.
    double centre(int32_t i) const { return (i + 0.5) * double(source) / double(target) - 0.5; }
    // The source samples target i reaches, within the edges.
    int32_t low(int32_t i) const { return std::clamp(int32_t(std::ceil(centre(i) - support)), 0, source - 1); }
    int32_t high(int32_t i) const { return std::clamp(int32_t(std::floor(centre(i) + support)), 0, source - 1); }
};

Axis axisOf(Kernel kernel, int32_t source, int32_t target) {
    const double radius = kernel == Kernel::Lanczos3 ? 3.0 : 2.0;
    // From 8 samples to 4 the stretch is 2, so Lanczos 3 reaches 6 source samples to each side;
    // enlarging keeps the kernel's own radius.
    const double stretch = target < source ? double(source) / double(target) : 1.0;
    return {kernel == Kernel::Lanczos3 ? lanczos3 : mitchell, stretch, radius * stretch, source, target};
}

// The most samples a target reaches.
int32_t tapCount(const Axis &a) {
    int32_t taps = 1;
    // Windows differ in length with the fraction of their centre and the clipping at the edges, so
    // all targets are tried. The result cannot exceed the source length.
    for (int32_t i = 0; i < a.target; ++i) taps = std::max(taps, a.high(i) - a.low(i) + 1);
    return taps;
}

int32_t padded(int32_t taps, int multiple) { return (taps + multiple - 1) / multiple * multiple; }

// Target i's weights, samples past the edges folded onto the edge, normalised and rounded so that
// they sum to exactly 1 << kWeightBits.
void weigh(const Axis &a, int32_t i, int32_t first, int32_t taps, double *raw, int16_t *weights) {
    std::fill(raw, raw + taps, 0.0);
    const double c = a.centre(i);
    double sum = 0;
    // This runs over the unclamped window, so weights beyond an edge are added to the edge sample
    // instead of being lost.
    for (int32_t j = int32_t(std::ceil(c - a.support)); j <= int32_t(std::floor(c + a.support)); ++j) {
        const double w = a.kernel((j - c) / a.stretch);
        raw[std::clamp(j, 0, a.source - 1) - first] += w;
        sum += w;
    }
    constexpr int one = 1 << FilterTaps::kWeightBits;
    int total = 0, largest = 0;
    for (int32_t k = 0; k < taps; ++k) {
        weights[k] = int16_t(std::lround(raw[k] / sum * one));
        total += weights[k];
        if (std::fabs(raw[k]) > std::fabs(raw[largest])) largest = k;
    }
    // Rounding each weight can leave the total a little off; the largest weight takes the
    // difference, where it matters least. Without this, flat areas would change brightness.
    weights[largest] = int16_t(weights[largest] + one - total);
}

}  // namespace

size_t filterTapsBytes(Kernel kernel, int32_t source, int32_t target, int multiple) {
    const Axis a = axisOf(kernel, source, target);
    const size_t taps = size_t(padded(tapCount(a), multiple));
    // One row of doubles as working space, then for each target its first index and its padded
    // weights; buildFilterTaps lays them out in this order.
    return taps * sizeof(double) + size_t(target) * (sizeof(int32_t) + taps * sizeof(int16_t));
}

FilterTaps buildFilterTaps(Kernel kernel, int32_t source, int32_t target, int multiple, void *room) {
    const Axis a = axisOf(kernel, source, target);
    const int32_t reach = tapCount(a), taps = padded(reach, multiple);
    // The types follow each other from the strictest alignment to the loosest, so only `room`
    // itself has to be aligned for double. The returned pointers point into it, so it must outlive
    // them.
    auto *raw = static_cast<double *>(room);
    auto *first = reinterpret_cast<int32_t *>(raw + taps);
    auto *weights = reinterpret_cast<int16_t *>(first + target);
    // weigh writes only the first `reach` weights of each target; the padding after them must be
    // 0.
    std::fill(weights, weights + size_t(target) * size_t(taps), int16_t(0));
    // From 8 samples to 4, Lanczos 3 has a reach of 8; the last target's window begins at sample 1
    // but is moved to 0, to stay inside the source.
    for (int32_t i = 0; i < target; ++i) {
        // Every target reads `reach` samples: windows near the right edge start earlier.
        first[i] = std::min(a.low(i), a.source - reach);
        weigh(a, i, first[i], reach, raw, weights + size_t(i) * size_t(taps));
    }
    return {taps, first, weights};
}

}  // namespace vek::geo

// Resampling of picture rows, shared by the resize and the turns by any angle: the layout a
// picture is resampled in, its rows split into premultiplied planes and merged back, and the
// weights of the separable filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory.h"
#include "core/picture.h"

namespace vek::geo {

// The layout a resampling filter works in: bilevel as grey, indexed as RGB (RGBA when its palette
// has alpha or a transparent index), the others as they are.
int resampledLayout(const VekPicture &in);

// Row y of `in` in the resampled layout: the picture's own row, or one expanded into `scratch`
// (4 bytes a pixel).
const uint8_t *resampledRow(const VekPicture &in, int layout, int32_t y, uint8_t *scratch);

// Interleaved samples of `channels` (the last one alpha when `alpha`) split into planes of
// `width` samples, `planeStride` apart: 8-bit samples premultiplied by alpha and rounded, or
// samples times 16 (int16_t), premultiplied.
void splitPlanes(const uint8_t *row, int32_t width, int channels, bool alpha, uint8_t *planes, size_t planeStride);
void splitPlanes(const uint8_t *row, int32_t width, int channels, bool alpha, int16_t *planes, size_t planeStride);

// Planes of 8-bit premultiplied samples merged into interleaved straight samples.
void mergePlanes(const uint8_t *planes, size_t planeStride, int32_t width, int channels, bool alpha, uint8_t *row);

// The contributions of a separable filter along one axis, from `source` samples to `target`:
// target i is the sum of `taps` source samples from first[i] on, times weights[i * taps + k]
// (1.0 = 1 << kWeightBits, summing to exactly that). Samples past the edges count as the edge.
// `taps` is padded with weights of 0 to a multiple of the count asked for, so that the last
// window may read that many samples past the end of the source.
struct FilterTaps {
    static constexpr int kWeightBits = 14;
    int32_t taps = 0;
    const int32_t *first = nullptr;
    const int16_t *weights = nullptr;
};

enum class Kernel { Lanczos3, Mitchell };

// The taps of `kernel` widened by the reduction factor when target < source, padded to a multiple
// of `multiple`; they are built in `room`, which takes filterTapsBytes(...) bytes. The centre of
// target i lies at source position (i + 0.5) * source / target - 0.5.
size_t filterTapsBytes(Kernel kernel, int32_t source, int32_t target, int multiple);
FilterTaps buildFilterTaps(Kernel kernel, int32_t source, int32_t target, int multiple, void *room);

}  // namespace vek::geo

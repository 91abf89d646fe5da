// The filter passes in 256-bit registers. This file is compiled for AVX2 (geometry/CMakeLists.txt);
// filter_kernels.cpp calls it only on processors that have AVX2.
#include "geometry/filter_kernels_simd.h"

namespace vek::geo::simd {

void alongAvx2(const int16_t *plane, const int32_t *first, const int16_t *weights, int32_t taps, int32_t count,
               int32_t *out) {
    along<Avx2>(plane, first, weights, taps, count, out);
}

void acrossAvx2(const int16_t *const *rows, const int16_t *weights, int n, size_t count, int32_t *out) {
    across<Avx2>(rows, weights, n, count, out);
}

int avx2Lanes() { return Avx2::lanes; }

}  // namespace vek::geo::simd

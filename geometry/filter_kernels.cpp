/*
 * Chooses at run time between the AVX2 and SSE2 filter passes on x86, and supplies plain loops for
 * other processors. One processor test decides both the lane count and the kernels, so weights
 * padded to filterLanes() suit the pass that reads them. Both passes leave 32-bit sums, which
 * narrowSums brings back to 16-bit samples.
 */
#include "geometry/filter_kernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include "geometry/filter_kernels_simd.h"
#define VEK_FILTER_VECTORS 1
#endif

namespace vek::geo {
namespace {

#if VEK_FILTER_VECTORS

using namespace simd;

void alongSse2(const int16_t *plane, const int32_t *first, const int16_t *weights, int32_t taps, int32_t count,
               int32_t *out) {
    along<Sse2>(plane, first, weights, taps, count, out);
}
void acrossSse2(const int16_t *const *rows, const int16_t *weights, int n, size_t count, int32_t *out) {
    across<Sse2>(rows, weights, n, count, out);
}

bool haveAvx2() {
    // Tested at the first call only; later calls, from whichever thread, read the stored answer.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

}  // namespace

#if VEK_FILTER_VECTORS

int filterLanes() { return haveAvx2() ? avx2Lanes() : Sse2::lanes; }

void sumAlong(const int16_t *plane, const int32_t *first, const int16_t *weights, int32_t taps, int32_t count,
              int32_t *out) {
    (haveAvx2() ? alongAvx2 : alongSse2)(plane, first, weights, taps, count, out);
}

void sumAcross(const int16_t *const *rows, const int16_t *weights, int n, size_t count, int32_t *out) {
    (haveAvx2() ? acrossAvx2 : acrossSse2)(rows, weights, n, count, out);
}

#else

int filterLanes() { return 1; }

void sumAlong(const int16_t *plane, const int32_t *first, const int16_t *weights, int32_t taps, int32_t count,
              int32_t *out) {
    for (int32_t j = 0; j < count; ++j) {
        int32_t sum = 0;
        for (int32_t k = 0; k < taps; ++k) sum += int32_t(weights[size_t(j) * taps + k]) * plane[first[j] + k];
        out[j] = sum;
    }
}

void sumAcross(const int16_t *const *rows, const int16_t *weights, int n, size_t count, int32_t *out) {
    // The sums build up row by row, so they must start at 0, and stay 0 when n is 0.
    std::fill(out, out + count, 0);
    for (int k = 0; k < n; ++k)
        for (size_t i = 0; i < count; ++i) out[i] += int32_t(weights[k]) * rows[k][i];
}

#endif

void narrowSums(const int32_t *sums, size_t count, int shift, int16_t *out) {
    // Half a unit makes ties round upwards: with shift 1, a sum of 3 gives 2 and -3 gives -1. The
    // shift must be at least 1.
    const int32_t half = 1 << (shift - 1);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(std::clamp((sums[i] + half) >> shift, -32768, 32767));
}

}  // namespace vek::geo

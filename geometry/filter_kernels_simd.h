// The vector forms of the two filter passes, shared by filter_kernels.cpp (SSE2, every x86-64
// processor) and filter_kernels_avx2.cpp (compiled for AVX2 and entered only on processors that
// have it). The templates are instantiated once for each register width in its own file, so no
// function ever passes a vector of a width its file was not compiled for.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vek::geo::simd {
namespace {

// The vector operations the passes need, for 128-bit and 256-bit registers. pmaddwd multiplies
// 16-bit pairs and adds each pair into 32 bits: two taps a lane at once.
struct Sse2 {
    using V = __m128i;
    static constexpr int lanes = 8;
    static V load(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
    static V zero() { return _mm_setzero_si128(); }
    static V broadcast(int32_t v) { return _mm_set1_epi32(v); }
    static V madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static V add(V a, V b) { return _mm_add_epi32(a, b); }
    static V low16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V high16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    // The 32-bit sums of `low16` and `high16` halves stored in sample order.
    static void storeHalves(int32_t *out, V low, V high) {
        _mm_storeu_si128(reinterpret_cast<V *>(out), low);
        _mm_storeu_si128(reinterpret_cast<V *>(out + 4), high);
    }
    // The four lanes of each of a, b, c, d summed: (sum a, sum b, sum c, sum d).
    static __m128i sum4(V a, V b, V c, V d) {
        const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
        return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
    }
    static int32_t sum1(V a) {
        const __m128i s = sum4(a, zero(), zero(), zero());
        return _mm_cvtsi128_si32(s);
    }
};

#if defined(__AVX2__)
struct Avx2 {
    using V = __m256i;
    static constexpr int lanes = 16;
    static V load(const int16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const V *>(p)); }
    static V zero() { return _mm256_setzero_si256(); }
    static V broadcast(int32_t v) { return _mm256_set1_epi32(v); }
    static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V low16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V high16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    // Unpacking works within each 128-bit half: the halves are put back in sample order.
    static void storeHalves(int32_t *out, V low, V high) {
        _mm256_storeu_si256(reinterpret_cast<V *>(out), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<V *>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
    }
    static __m128i fold(V a) {
        return _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    }
    static __m128i sum4(V a, V b, V c, V d) { return Sse2::sum4(fold(a), fold(b), fold(c), fold(d)); }
    static int32_t sum1(V a) { return Sse2::sum1(fold(a)); }
};

#endif

template <class S>
[[gnu::always_inline]] inline typename S::V dot(const int16_t *samples, const int16_t *weights, int32_t taps) {
    typename S::V sum = S::zero();
    for (int32_t k = 0; k < taps; k += S::lanes) sum = S::add(sum, S::madd(S::load(samples + k), S::load(weights + k)));
    return sum;
}

template <class S>
[[gnu::always_inline]] inline void along(const int16_t *plane, const int32_t *first, const int16_t *weights,
                                         int32_t taps, int32_t count, int32_t *out) {
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const int16_t *w = weights + size_t(j) * size_t(taps);
        const __m128i sums = S::sum4(dot<S>(plane + first[j], w, taps), dot<S>(plane + first[j + 1], w + taps, taps),
                                     dot<S>(plane + first[j + 2], w + 2 * taps, taps),
                                     dot<S>(plane + first[j + 3], w + 3 * taps, taps));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), sums);
    }
    for (; j < count; ++j) out[j] = S::sum1(dot<S>(plane + first[j], weights + size_t(j) * size_t(taps), taps));
}

// Rows are taken two at a time: their samples interleaved, each pair of lanes times the pair of
// weights.
template <class S>
[[gnu::always_inline]] inline void across(const int16_t *const *rows, const int16_t *weights, int n, size_t count,
                                          int32_t *out) {
    for (size_t i = 0; i < count; i += S::lanes) {
        typename S::V low = S::zero(), high = S::zero();
        for (int k = 0; k < n; k += 2) {
            const typename S::V a = S::load(rows[k] + i), b = k + 1 < n ? S::load(rows[k + 1] + i) : S::zero();
            const int32_t second = k + 1 < n ? weights[k + 1] : 0;
            const typename S::V pair = S::broadcast(int32_t(uint16_t(weights[k])) | int32_t(uint32_t(second) << 16));
            low = S::add(low, S::madd(S::low16(a, b), pair));
            high = S::add(high, S::madd(S::high16(a, b), pair));
        }
        S::storeHalves(out + i, low, high);
    }
}

}  // namespace

// filter_kernels_avx2.cpp
void alongAvx2(const int16_t *plane, const int32_t *first, const int16_t *weights, int32_t taps, int32_t count,
               int32_t *out);
void acrossAvx2(const int16_t *const *rows, const int16_t *weights, int n, size_t count, int32_t *out);
int avx2Lanes();

}  // namespace vek::geo::simd

// Pixel-interleaved three-byte pixels to three planes and back, and blue, green, red pixels to
// red, green, blue. The readers and writers of interleaved formats spend most of their time here;
// with SSSE3 the bytes are sorted by byte shuffles, otherwise byte by byte. Both give the same
// bytes.
#include <cstddef>
#include <cstdint>

#include "color/convert.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define VEK_PLANES_SSSE3 1
#endif

namespace vek {
namespace {

#if VEK_PLANES_SSSE3
// Shuffle masks: for plane p and 16-byte chunk c of 48 interleaved bytes, the bytes of that chunk
// that belong to the plane, at their place among the plane's 16 bytes (0x80: none).
struct Masks {
    uint8_t split[3][3][16];  // [plane][chunk]
    uint8_t join[3][3][16];   // [chunk][plane]
};
constexpr Masks masks = [] {
    Masks m{};
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 16; ++k) {
                const int from = 3 * k + p - 16 * c;  // pixel k's byte p, within chunk c
                m.split[p][c][k] = from >= 0 && from < 16 ? uint8_t(from) : 0x80;
                const int at = 16 * c + k;            // byte k of chunk c: pixel at / 3, plane at % 3
                m.join[c][p][k] = at % 3 == p ? uint8_t(at / 3) : 0x80;
            }
    return m;
}();

__m128i mask(const uint8_t (&bytes)[16]) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)); }

[[gnu::target("ssse3")]] size_t splitWide(const uint8_t *in, uint8_t *a, uint8_t *b, uint8_t *c, size_t n) {
    uint8_t *planes[3] = {a, b, c};
    __m128i m[3][3];
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 3; ++k) m[p][k] = mask(masks.split[p][k]);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i *src = reinterpret_cast<const __m128i *>(in + 3 * i);
        const __m128i x0 = _mm_loadu_si128(src), x1 = _mm_loadu_si128(src + 1), x2 = _mm_loadu_si128(src + 2);
        for (int p = 0; p < 3; ++p) {
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x0, m[p][0]), _mm_shuffle_epi8(x1, m[p][1])),
                                           _mm_shuffle_epi8(x2, m[p][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[p] + i), v);
        }
    }
    return i;
}

[[gnu::target("ssse3")]] size_t joinWide(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n) {
    __m128i m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 3; ++p) m[k][p] = mask(masks.join[k][p]);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i))};
        __m128i *dst = reinterpret_cast<__m128i *>(out + 3 * i);
        for (int k = 0; k < 3; ++k) {
            const __m128i x = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], m[k][0]), _mm_shuffle_epi8(v[1], m[k][1])),
                                           _mm_shuffle_epi8(v[2], m[k][2]));
            _mm_storeu_si128(dst + k, x);
        }
    }
    return i;
}

// Five pixels a shuffle: 16 bytes in, the first 15 turned and the 16th stored as it was, so that
// the next five (which start there) read it unchanged even when `out` is `in`.
[[gnu::target("ssse3")]] size_t swapWide(const uint8_t *in, uint8_t *out, size_t n) {
    alignas(16) static constexpr uint8_t turn[16] = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15};
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i *>(turn));
    size_t i = 0;
    for (; i + 6 <= n; i += 5) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * i), _mm_shuffle_epi8(x, m));
    }
    return i;
}

bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

void splitPixels(const uint8_t *in, uint8_t *a, uint8_t *b, uint8_t *c, size_t n) {
    size_t i = 0;
#if VEK_PLANES_SSSE3
    if (haveSsse3()) i = splitWide(in, a, b, c, n);
#endif
    for (; i < n; ++i) {
        a[i] = in[3 * i];
        b[i] = in[3 * i + 1];
        c[i] = in[3 * i + 2];
    }
}

void joinPixels(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n) {
    size_t i = 0;
#if VEK_PLANES_SSSE3
    if (haveSsse3()) i = joinWide(out, a, b, c, n);
#endif
    for (; i < n; ++i) {
        out[3 * i] = a[i];
        out[3 * i + 1] = b[i];
        out[3 * i + 2] = c[i];
    }
}

void swapOuterBytes(const uint8_t *in, uint8_t *out, size_t n) {
    size_t i = 0;
#if VEK_PLANES_SSSE3
    if (haveSsse3()) i = swapWide(in, out, n);
#endif
    for (; i < n; ++i) {
        const uint8_t first = in[3 * i], middle = in[3 * i + 1], last = in[3 * i + 2];
        out[3 * i] = last;
        out[3 * i + 1] = middle;
        out[3 * i + 2] = first;
    }
}

}  // namespace vek

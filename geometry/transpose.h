// Quarter turns of byte pixels by square blocks, shared by the plug-in interface's rotation and
// the picture API's orientations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vek::geo {

// A quarter turn transposes each plane in square blocks whose input and output rows stay in the
// first-level cache (a 4096 x 4096 byte map turns in about 9 ms this way, against 110 ms taking
// one column of the input per output row; byte planes transpose whole blocks in vector
// registers). The blocks are small because rows a power of two apart share cache sets: 64 rows
// of 4096 bytes evict each other and cost four times as much.

inline constexpr int32_t blockSide = 16;

#if defined(__SSE2__)
// A whole block of a byte plane, perRow = +1 or -1: loaded as sixteen rows, transposed by four
// rounds of interleaving rows k and k + 8 (each round a perfect shuffle of the row and column
// bits), and stored as sixteen output rows. For perRow = -1 the rows are loaded bottom first, so
// each column comes out already reversed.
inline void turnByteBlock(const uint8_t *in, size_t inStride, uint8_t *out, ptrdiff_t perRow, ptrdiff_t perColumn) {
    __m128i a[16], t[16];
    for (int j = 0; j < 16; ++j)
        a[j] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + size_t(perRow > 0 ? j : 15 - j) * inStride));
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 8; ++k) {
            t[2 * k] = _mm_unpacklo_epi8(a[k], a[k + 8]);
            t[2 * k + 1] = _mm_unpackhi_epi8(a[k], a[k + 8]);
        }
        for (int j = 0; j < 16; ++j) a[j] = t[j];
    }
    uint8_t *first = perRow > 0 ? out : out - 15;
    for (int c = 0; c < 16; ++c) _mm_storeu_si128(reinterpret_cast<__m128i *>(first + c * perColumn), a[c]);
}
#endif

// Pixel (r, c) of a block, E bytes, from in (rows inStride apart) to out + r perRow + c perColumn.
template <size_t E>
inline void turnBlock(const uint8_t *in, size_t inStride, uint8_t *out, ptrdiff_t perRow, ptrdiff_t perColumn,
               int32_t rows, int32_t columns) {
#if defined(__SSE2__)
    if constexpr (E == 1) {
        if (rows == blockSide && columns == blockSide) return turnByteBlock(in, inStride, out, perRow, perColumn);
    }
#endif
    for (int32_t c = 0; c < columns; ++c) {
        const uint8_t *s = in + size_t(c) * E;
        uint8_t *d = out + c * perColumn;
        for (int32_t r = 0; r < rows; ++r) std::memcpy(d + r * perRow, s + size_t(r) * inStride, E);
    }
}

}  // namespace vek::geo

// The two passes of the separable filters over 16-bit samples and 14-bit weights, in vector
// registers (AVX2 where the processor has it, else SSE2): integer sums, so every processor and
// every thread gives the same values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::geo {

// Samples a vector holds: tap counts are padded to a multiple of this (weights of 0), and every
// row these functions read or write must have room for a whole vector past its last value.
int filterLanes();

// out[j] = sum over k < taps of weights[j * taps + k] * plane[first[j] + k], for j < count; taps is
// a multiple of filterLanes().
void sumAlong(const int16_t *plane, const int32_t *first, const int16_t *weights, int32_t taps, int32_t count,
              int32_t *out);

// out[i] = sum over k < n of weights[k] * rows[k][i], for i < count.
void sumAcross(const int16_t *const *rows, const int16_t *weights, int n, size_t count, int32_t *out);

// (sums[i] + 2^(shift - 1)) >> shift, saturated to 16 bits.
void narrowSums(const int32_t *sums, size_t count, int shift, int16_t *out);

}  // namespace vek::geo

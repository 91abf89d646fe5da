// Pixels of picture rows in one common form (RGBA, straight alpha) and back, for the conversions
// and the geometry: palettes looked up, grey and bilevel widened, alpha flattened on a background.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image.h"
#include "core/picture.h"

namespace vek::pix {

// Whether a record describes pixels the library can read: a layout, a size of at least 1 x 1,
// pixels and a stride that holds a row.
bool validPicture(const VekPicture &p);

inline const uint8_t *rowOf(const VekPicture &p, int32_t y) { return p.pixels + size_t(y) * size_t(p.stride); }
inline uint8_t *rowOf(VekPicture &p, int32_t y) { return p.pixels + size_t(y) * size_t(p.stride); }

// Bit x of a bilevel row (1 white).
inline int bitAt(const uint8_t *row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// A sample of alpha `a` laid over `background`, rounded.
inline uint8_t flatten(int sample, int a, int background) {
    return uint8_t((sample * a + background * (255 - a) + 127) / 255);
}

// Pixels [x0, x0 + count) of row y as RGBA (an indexed picture's transparent index has alpha 0).
void rowToRgba(const VekPicture &p, int32_t y, int32_t x0, int32_t count, uint8_t *rgba);

// The grey value of each RGBA pixel laid over the background (alpha 255 keeps it as it is).
void rgbaToFlatGrey(const uint8_t *rgba, int32_t count, const VekColor &background, uint8_t *grey);

// RGBA pixels into a row of RGB, grey or grey + alpha (RGB and grey flattened on the background),
// or RGBA (copied).
void rgbaToRow(const uint8_t *rgba, int32_t count, int layout, const VekColor &background, uint8_t *out);

// Grey values (0 or 1 per byte, `bits` = true, or samples thresholded at 128) packed into a
// bilevel row; the bits past `count` in the last byte are cleared.
void packBilevel(const uint8_t *values, int32_t count, bool bits, uint8_t *row);

}  // namespace vek::pix

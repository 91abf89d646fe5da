// Conversions between true colour, palette indices and pack-byte rows: the operations behind the
// exported conversion functions, for the writers and the dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image.h"
#include "core/stop.h"
#include "vekimage/types.h"

namespace vek {

// n entries, entry i = (i * 255) / (n - 1) in all three arrays (n = 256: entry i = i); reversed,
// entry i = ((n - 1 - i) * 255) / (n - 1), for files whose 0 is white. n is capped at 256; n = 1
// gives the single entry 0.
void greyRampPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int n, bool minIsWhite = false);

// Palette indices to row-planar RGB in the caller's buffer (plain polling once per row; the
// stop answer is returned with the rows done so far).
int mapToRgbRows(unsigned char *rgb, const unsigned char *map, const ImageSize &size, const PaletteView &palette,
                 StopPoll stop);
// The same into a fresh host block in *rgb (handed over whatever the status, null when it cannot
// be allocated: IMAGE_ERR_NO_MEMORY).
int mapToRgb(unsigned char **rgb, const unsigned char *map, const ImageSize &size, const PaletteView &palette,
             StopPoll stop);
int packByteToRgb(unsigned char **rgb, unsigned char *const *rows, const ImageSize &size,
                  const PaletteView &palette, StopPoll stop);

// True colour dithered to the first `count` entries of the palette, with the gamma applied first
// (1.0: none). rgbToMap fills *map, or allocates it when null; rgbToPackByte makes a pack-byte
// image whose rows not made before a stop are null.
int rgbToMap(unsigned char **map, const unsigned char *rgb, const ImageSize &size, const PaletteView &palette,
             int count, double gamma, StopPoll stop);
int rgbToPackByte(unsigned char ***image, const unsigned char *rgb, const ImageSize &size,
                  const PaletteView &palette, int count, double gamma, StopPoll stop);

// n pixels of three interleaved bytes into three planes (byte 0 of each pixel into a, 1 into b,
// 2 into c), and back.
void splitPixels(const uint8_t *in, uint8_t *a, uint8_t *b, uint8_t *c, size_t n);
void joinPixels(uint8_t *out, const uint8_t *a, const uint8_t *b, const uint8_t *c, size_t n);
// n three-byte pixels with their first and last bytes exchanged (blue, green, red to red, green,
// blue); `out` may be `in`.
void swapOuterBytes(const uint8_t *in, uint8_t *out, size_t n);

}  // namespace vek

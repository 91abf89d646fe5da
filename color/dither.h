// The library's error-diffusion ditherer and the gamma table it shares with the conversions.
#pragma once

#include <cstdint>

#include "core/memory.h"

namespace vek {

// Entry i = trunc(255 * (i/255)^(1/gamma) + 0.499999), in double precision. Callers treat a gamma
// of exactly 1.0 as no correction and build no table.
void buildGammaTable(double gamma, uint8_t table[256]);
// The table in scratch memory tagged "Gama"; empty when gamma is 1.0 or the allocation fails.
Scratch gammaTable(double gamma);

namespace dither {

// The module-level ditherer behind the exported imageRUX_dither* functions. Not reentrant: one
// image at a time in the whole library.
// Returns -1 when the error rows cannot be allocated (or width < 0), else 0. A previous
// initialisation that was not cleaned up is released first.
int initialize(int paletteCount, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int width,
               double gamma);
// Writes pixelCount indices; does nothing when not initialised or pixelCount exceeds the width.
void row(uint8_t *mapRow, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int pixelCount,
         int step);
void cleanup();
bool initialized();

}  // namespace dither

// One dithering session: initialises the module-level ditherer and cleans it up when it goes out
// of scope, on every exit path. Only one session may be alive at a time.
class DitherSession {
public:
    DitherSession(int paletteCount, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int width,
                  double gamma = 1.0);
    ~DitherSession();
    DitherSession(const DitherSession &) = delete;
    DitherSession &operator=(const DitherSession &) = delete;

    // False when the error rows could not be allocated: rows would then be left unwritten.
    explicit operator bool() const { return ok_; }

    void row(uint8_t *mapRow, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int pixelCount,
             int step = 1) const {
        dither::row(mapRow, red, green, blue, pixelCount, step);
    }
    // One row of a row-planar RGB image: width red, then green, then blue bytes.
    void planarRow(uint8_t *mapRow, const uint8_t *rgbRow, int width) const {
        dither::row(mapRow, rgbRow, rgbRow + width, rgbRow + 2 * width, width, 1);
    }
    // One row of pixel-interleaved RGB bytes.
    void interleavedRow(uint8_t *mapRow, const uint8_t *rgb, int width) const {
        dither::row(mapRow, rgb, rgb + 1, rgb + 2, width, 3);
    }

private:
    bool ok_ = false;
    unsigned generation_ = 0;
};

}  // namespace vek

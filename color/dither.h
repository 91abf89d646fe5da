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

// Error diffusion of true-colour rows to palette indices, one row at a time from top to bottom.
// Each user owns its own: the exported imageRUX_dither* functions keep one module-level instance
// (see dither::module()), the writers and conversions make theirs, so two images can be dithered
// at once. The palette is kept by reference until cleanup (or destruction); at most its first 255
// entries are used, so index 255 never appears.
class Ditherer {
public:
    Ditherer() = default;
    // Initialises at once; test the result with operator bool.
    Ditherer(int paletteCount, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int width,
             double gamma = 1.0) {
        initialize(paletteCount, red, green, blue, width, gamma);
    }
    Ditherer(const Ditherer &) = delete;
    Ditherer &operator=(const Ditherer &) = delete;

    // Returns -1 when the working memory cannot be allocated (or width < 0), else 0. An earlier
    // initialisation is released first. A width of 0 leaves the ditherer uninitialised.
    int initialize(int paletteCount, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int width,
                   double gamma = 1.0);
    void cleanup();
    bool initialized() const { return width_ != 0; }
    // True when rows can be dithered (an empty width counts as ready: there is nothing to write).
    explicit operator bool() const { return ok_; }

    // Writes pixelCount indices; does nothing when not initialised or pixelCount exceeds the width.
    // Pixel k's samples are red[k*step], green[k*step], blue[k*step].
    void row(uint8_t *mapRow, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int pixelCount,
             int step = 1);
    // One row of a row-planar RGB image: width red, then green, then blue bytes.
    void planarRow(uint8_t *mapRow, const uint8_t *rgbRow, int width) {
        row(mapRow, rgbRow, rgbRow + width, rgbRow + 2 * width, width, 1);
    }
    // One row of pixel-interleaved RGB bytes.
    void interleavedRow(uint8_t *mapRow, const uint8_t *rgb, int width) { row(mapRow, rgb, rgb + 1, rgb + 2, width, 3); }

private:
    struct Work;  // colour caches and error rows, in one block of scratch memory
    uint8_t closest(int r, int g, int b);

    Scratch work_;
    Scratch gamma_;
    int width_ = 0;
    int usable_ = 0;
    bool ok_ = false;
    const uint8_t *red_ = nullptr, *green_ = nullptr, *blue_ = nullptr;
    const uint8_t *lookup_ = nullptr;  // the gamma table, or identity
};

namespace dither {

// The ditherer behind the exported imageRUX_dither* functions, from their initialisation to their
// cleanup.
Ditherer &module();
inline bool initialized() { return module().initialized(); }

}  // namespace dither

}  // namespace vek

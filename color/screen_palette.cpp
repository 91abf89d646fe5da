// Screen palettes and remapping to them.
#include "color/screen_palette.h"

#include <cstring>

#include "color/convert.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "vekimage/display.h"

namespace vek::screen {
namespace {

// Equal steps of 51, so black and white are both in the cube.
constexpr int kCubeLevels[6] = {0, 51, 102, 153, 204, 255};

// Colours whose saturation lies below this are nearly grey: their hue says nothing.
constexpr int kGreySaturation = 3;

bool validScreen(int screen) { return screen >= 0 && screen < host().screens->screenCount(); }

// Sized for palette(), which fills up to 256 entries per channel.
struct ScreenPalette {
    unsigned char red[256], green[256], blue[256];
    int count = 0;
};

}  // namespace

// A 6 x 6 x 6 cube with index 36 * red + 6 * green + blue. Entry 100 has the levels 2, 4, 4 and so
// the colour 102, 204, 204.
void balancedPalette(unsigned char *red, unsigned char *green, unsigned char *blue) {
    for (int i = 0; i < 216; ++i) {
        red[i] = uint8_t(kCubeLevels[i / 36]);
        green[i] = uint8_t(kCubeLevels[(i / 6) % 6]);
        blue[i] = uint8_t(kCubeLevels[i % 6]);
    }
    // 40 greys in steps of 255 / 40 (in integers).
    for (int n = 216; n < 256; ++n) red[n] = green[n] = blue[n] = uint8_t(6 * (n - 215));
}

int palette(unsigned char *red, unsigned char *green, unsigned char *blue, int *count, int screen) {
    if (!validScreen(screen)) return IMAGE_ERR_BAD_ARG;
    unsigned char triplets[256 * 3] = {};
    int n = 0;
    // A nonzero result means the host could not deliver the palette, and the one in the screen's
    // colour settings is used instead.
    if (host().screens->getPalette(triplets, &n, screen) != 0) {
        const ColorSettings *settings = host().screens->colorSettings(screen);
        if (!settings) return IMAGE_ERROR;
        // Copies all 768 bytes whatever the count, so the count can be limited afterwards for both
        // sources.
        std::memcpy(triplets, settings->palette, sizeof triplets);
        n = settings->paletteCount;
    }
    // The caller's arrays hold 256 entries, whatever count the host claims.
    n = n < 0 ? 0 : n > 256 ? 256 : n;
    // Guarantees at least one entry on success, which computeMap needs to have something to
    // choose.
    if (n == 0) {
        red[0] = green[0] = blue[0] = 0;
        red[1] = green[1] = blue[1] = 255;
        *count = 2;
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        red[i] = triplets[3 * i];
        green[i] = triplets[3 * i + 1];
        blue[i] = triplets[3 * i + 2];
    }
    *count = n;
    return 0;
}

int rgbToScreen(void **image, const unsigned char *rgb, const ImageSize &size, int screen, bool packed, int stop) {
    // Tested before palette() so that a wrong screen gives IMAGE_ERR_BAD_SCREEN here rather than
    // palette's IMAGE_ERR_BAD_ARG.
    if (!validScreen(screen)) return IMAGE_ERR_BAD_SCREEN;
    ScreenPalette p;
    if (int failed = palette(p.red, p.green, p.blue, &p.count, screen)) return failed;
    const PaletteView view{p.red, p.green, p.blue, p.count};
    const double gamma = host().screens->screenGamma(screen);
    if (packed) {
        // The packed case starts from null and ignores what *image held, whereas the map case
        // below hands the caller's pointer on.
        unsigned char **rows = nullptr;
        const int status = rgbToPackByte(&rows, rgb, size, view, p.count, gamma, stop);
        *image = rows;
        return status;
    }
    auto *map = static_cast<unsigned char *>(*image);
    // The pointer is written back whatever the status, so *image reflects what rgbToMap left in
    // map even on failure.
    const int status = rgbToMap(&map, rgb, size, view, p.count, gamma, stop);
    *image = map;
    return status;
}

// For each colour, searches the whole screen palette for the smallest squared HSV distance. The
// mapping must have room for colors.count bytes.
int computeMap(unsigned char *mapping, int screen, const PaletteView &colors) {
    if (!validScreen(screen)) return IMAGE_ERR_BAD_SCREEN;
    ScreenPalette p;
    if (int failed = palette(p.red, p.green, p.blue, &p.count, screen)) return failed;
    // The host's table conversion takes interleaved triplets, while palette() delivers separate
    // channels.
    unsigned char triplets[256 * 3];
    for (int i = 0; i < p.count; ++i) {
        triplets[3 * i] = p.red[i];
        triplets[3 * i + 1] = p.green[i];
        triplets[3 * i + 2] = p.blue[i];
    }
    Hsv entries[256];
    host().colors->hsvTable(entries, p.count, triplets, 0);
    for (int k = 0; k < colors.count; ++k) {
        const unsigned char rgb[3] = {colors.red[k], colors.green[k], colors.blue[k]};
        Hsv c;
        host().colors->rgbToHsv(&c, rgb);
        // Without this, two nearly equal greys could be far apart merely because of their hues.
        const bool grey = c.saturation < kGreySaturation;
        int best = 0;
        // Negative means no candidate yet, so entry 0 is taken first.
        int64_t bestDistance = -1;
        for (int i = 0; i < p.count; ++i) {
            const int64_t dv = int64_t(entries[i].value) - c.value, ds = int64_t(entries[i].saturation) - c.saturation;
            const int64_t dh = grey ? 0 : int64_t(entries[i].hue) - c.hue;
            const int64_t d = dv * dv + ds * ds + dh * dh;
            // The strict comparison lets the lowest index win among equally near entries.
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        mapping[k] = uint8_t(best);
    }
    return 0;
}

int remap(unsigned char *out, const unsigned char *in, const ImageSize &size, const PaletteView &colors, int screen) {
    // Zeroed because computeMap fills only the first count entries and the pixels may hold any
    // index up to 255.
    unsigned char mapping[256] = {};
    PaletteView used = colors;
    // computeMap writes one byte per colour, so more than 256 would overrun the mapping.
    used.count = colors.count < 0 ? 0 : colors.count > 256 ? 256 : colors.count;
    if (int failed = computeMap(mapping, screen, used)) return failed;
    auto pixels = checkedProduct(size.x, size.y);
    if (!pixels) return IMAGE_ERR_BAD_ARG;
    // Each byte is read before its own position is written, so out and in may be the same buffer.
    for (size_t k = 0; k < *pixels; ++k) out[k] = mapping[in[k]];
    return 0;
}

}  // namespace vek::screen

extern "C" {

VEK_EXPORT void imageRUX_getBalancedPalette(unsigned char *red, unsigned char *green, unsigned char *blue,
                                            int *count) {
    vek::screen::balancedPalette(red, green, blue);
    if (count) *count = 256;
}

VEK_EXPORT int imageRUX_RGBToScreenMap(unsigned char **map, const unsigned char *rgb, const ImageSize *size,
                                       int screen, int stop) {
    if (!map || !size) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] {
        // A separate void pointer is needed because the address of *map is not a void **. If an
        // exception cuts the call short, *map keeps its old value.
        void *image = *map;
        const int status = vek::screen::rgbToScreen(&image, rgb, *size, screen, false, stop);
        *map = static_cast<unsigned char *>(image);
        return status;
    });
}

VEK_EXPORT int vekImage_extRGBToScreenMap(void **image, const unsigned char *rgb, const ImageSize *size, int screen,
                                          int packed, int stop) {
    if (!image || !size) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return vek::screen::rgbToScreen(image, rgb, *size, screen, packed != 0, stop); });
}

VEK_EXPORT int vekImage_computeScreenMap(unsigned char *mapping, int screen, const unsigned char *red,
                                         const unsigned char *green, const unsigned char *blue, int count) {
    // The count is passed on unlimited, so mapping and the three colour arrays must each hold
    // count entries.
    return vek::guarded([&] { return vek::screen::computeMap(mapping, screen, {red, green, blue, count}); });
}

VEK_EXPORT void vekImage_remapToScreenPalette(unsigned char *out, const unsigned char *in, const ImageSize *size,
                                              const unsigned char *red, const unsigned char *green,
                                              const unsigned char *blue, int count, int screen) {
    if (!size) return;
    // The status is dropped; a caller can notice a failure only by out being unchanged.
    vek::guardedVoid([&] { vek::screen::remap(out, in, *size, {red, green, blue, count}, screen); });
}

}  // extern "C"

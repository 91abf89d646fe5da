// Screen capture and screen palettes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "color/screen_palette.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "display/display.h"
#include "vekimage/display.h"

namespace vek::display {
namespace {

// Written at the start of the buffer before the host captures: the host's result says nothing,
// so a capture is recognised only by these bytes having changed.
constexpr unsigned char kSentinel[12] = {'T', 'e', 's', 's', 'a', 'r', 'a', 'v', 'o', 'n', 'i', 'x'};

}  // namespace

int captureScreen(unsigned char **image, const ImageRect &rect, int screen, int format) {
    // The format is checked before the host is asked anything.
    const int mode = format == IMAGEFORMAT_BYTEMAP ? 1 : format == IMAGEFORMAT_RGBINTERLEAVED ? 2 : 0;
    if (mode == 0) return IMAGE_ERR_BAD_ARG;
    if (screen < 0 || screen > host().screens->highestScreen()) return IMAGE_ERR_BAD_ARG;
    const int64_t width = std::abs(int64_t(rect.x1) - rect.x0) + 1;
    const int64_t height = std::abs(int64_t(rect.y1) - rect.y0) + 1;
    constexpr int64_t side = std::numeric_limits<int32_t>::max();
    if (width > side || height > side) return IMAGE_ERR_BAD_ARG;
    auto pixels = checkedProduct(width, height, mode == 1 ? 1 : 3);
    if (!pixels) return IMAGE_ERR_BAD_ARG;
    // The host may use 3 bytes more per row than the image holds.
    const size_t bytes = *pixels + size_t(3 * height);
    // Never smaller than the sentinel, which a 1 x 1 or 2 x 2 map would not hold.
    HostBlock buffer = HostBlock::alloc(std::max(bytes, sizeof kSentinel));
    if (!buffer) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(buffer.data(), kSentinel, sizeof kSentinel);
    host().screens->saveImage(screen, rect, buffer.data(), mode);
    if (std::memcmp(buffer.data(), kSentinel, sizeof kSentinel) == 0) return IMAGE_ERR_CAPTURE;
    *image = buffer.data();
    buffer.release();
    return 0;
}

}  // namespace vek::display

extern "C" {

VEK_EXPORT int imageRUX_captureScreen(unsigned char **image, const ImageRect *rect, int screen, int format) {
    if (!image || !rect) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return vek::guarded([&] { return vek::display::captureScreen(image, *rect, screen, format); });
}

VEK_EXPORT int imageRUX_captureScreenMap(unsigned char **image, const ImageRect *rect, int screen) {
    if (!image || !rect) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    return vek::guarded([&] { return vek::display::captureScreen(image, *rect, screen, IMAGEFORMAT_BYTEMAP); });
}

VEK_EXPORT int imageRUX_getScreenPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int *count,
                                         int screen) {
    if (!red || !green || !blue || !count) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return vek::screen::palette(red, green, blue, count, screen); });
}

VEK_EXPORT int imageRUX_displayViewBackground(void) { return IMAGE_ERROR; }

}  // extern "C"

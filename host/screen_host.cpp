// The standalone host's screens: a configurable set of true-colour pixel stores, each with a
// palette and a gamma, and the HSV colour services.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/guard.h"
#include "host/display_host.h"
#include "vekimage/host_display.h"

namespace vek::standalone {
namespace {

constexpr int kMaxScreens = 16;
// At this limit on both sides a screen takes 32767 * 32767 * 3 = 3221028867 bytes, beyond a 32-bit
// int; sizes and offsets are therefore computed in 64-bit types or size_t.
constexpr int kMaxScreenSide = 32767;

// `rgb` holds three bytes a pixel, row after row from the top, and its size must stay width *
// height * 3, because saveImage() checks coordinates against the sides only. A new screen is all
// black.
struct Screen {
    int width = 640, height = 480;
    std::vector<unsigned char> rgb = std::vector<unsigned char>(size_t(640) * 480 * 3);
    ColorSettings settings;
    double gamma = 1.0;
};

// The first palette entry nearest to a colour; without entries black (0) or white (1).
int nearestEntry(const ColorSettings &s, const unsigned char *rgb) {
    static const unsigned char blackWhite[6] = {0, 0, 0, 255, 255, 255};
    const unsigned char *palette = s.paletteCount > 0 ? s.palette : blackWhite;
    const int count = s.paletteCount > 0 ? s.paletteCount : 2;
    int best = 0;
    // Negative means that no entry has been measured yet, so the first one is always taken.
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        long d = 0;
        for (int c = 0; c < 3; ++c) {
            const long delta = long(palette[3 * i + c]) - rgb[c];
            // Squared distance over the three channels. Without a palette, grey 128 is 3 * 128 *
            // 128 = 49152 from black and 3 * 127 * 127 = 48387 from white, so it gives 1.
            d += delta * delta;
        }
        // The strict comparison keeps the lowest index among equally near or duplicate entries.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

class Screens final : public ScreenServices {
public:
    Screens() { reset(); }
    // Leaves one default screen. setCount() refuses anything below 1, so screen 0 always exists.
    void reset() { screens_.assign(1, Screen{}); }

    int screenCount() override { return int(screens_.size()); }
    int highestScreen() override { return int(screens_.size()) - 1; }
    double screenGamma(int screen) override { return valid(screen) ? screens_[size_t(screen)].gamma : 1.0; }

    // Mode 1 writes one palette index a pixel, mode 2 three colour bytes. Both corners belong to
    // the rectangle and may come in any order: (3,0) to (0,1) is 4 by 2 pixels, so the buffer
    // needs 8 or 24 bytes.
    int saveImage(int screen, const ImageRect &rect, unsigned char *buffer, int mode) override {
        if (!valid(screen) || !buffer || (mode != 1 && mode != 2)) return -1;
        const Screen &s = screens_[size_t(screen)];
        const int64_t left = std::min(rect.x0, rect.x1), right = std::max(rect.x0, rect.x1);
        const int64_t top = std::min(rect.y0, rect.y1), bottom = std::max(rect.y0, rect.y1);
        // A rectangle that leaves the screen is refused as a whole, not clipped, before anything
        // is written.
        if (left < 0 || top < 0 || right >= s.width || bottom >= s.height) return -1;
        unsigned char *out = buffer;
        for (int64_t y = top; y <= bottom; ++y) {
            for (int64_t x = left; x <= right; ++x) {
                const unsigned char *pixel = &s.rgb[size_t(3 * (y * s.width + x))];
                if (mode == 1) {
                    *out++ = uint8_t(nearestEntry(s.settings, pixel));
                } else {
                    std::memcpy(out, pixel, 3);
                    out += 3;
                }
            }
        }
        return 0;
    }

    int getPalette(unsigned char *triplets, int *count, int screen) override {
        const ColorSettings *s = colorSettings(screen);
        if (!s) return -1;
        // Copies the whole palette array whatever the count, so `triplets` needs room for all of
        // it and not just for the entries in use.
        std::memcpy(triplets, s->palette, sizeof s->palette);
        *count = s->paletteCount;
        return 0;
    }

    const ColorSettings *colorSettings(int screen) override {
        // Points into screens_: setCount() and reset() can invalidate it, while setPalette()
        // changes the settings in place behind it.
        return valid(screen) ? &screens_[size_t(screen)].settings : nullptr;
    }

    int setCount(int count) {
        if (count < 1 || count > kMaxScreens) return IMAGE_ERR_BAD_ARG;
        // Screens that remain keep their pixels, palette and gamma; a smaller count drops the
        // highest ones, and added ones start at the defaults.
        screens_.resize(size_t(count));
        return 0;
    }
    int setPixels(int screen, int width, int height, const unsigned char *rgb) {
        if (!valid(screen) || width < 0 || height < 0 || width > kMaxScreenSide || height > kMaxScreenSide)
            return IMAGE_ERR_BAD_ARG;
        Screen &s = screens_[size_t(screen)];
        const size_t bytes = size_t(width) * size_t(height) * 3;
        s.width = width;
        s.height = height;
        // Without pixels from the caller the screen becomes black. A side of 0 is allowed and
        // leaves no pixel for saveImage() to read.
        s.rgb.assign(bytes, 0);
        if (rgb) std::memcpy(s.rgb.data(), rgb, bytes);
        return 0;
    }
    int setPalette(int screen, const unsigned char *triplets, int count) {
        if (!valid(screen) || count < 0 || count > 256 || (count > 0 && !triplets)) return IMAGE_ERR_BAD_ARG;
        ColorSettings &s = screens_[size_t(screen)].settings;
        // Starts from fresh settings, so nothing of a longer earlier palette remains. A count of 0
        // puts nearestEntry() back on black and white.
        s = ColorSettings{};
        s.paletteCount = count;
        if (count > 0) std::memcpy(s.palette, triplets, size_t(count) * 3);
        return 0;
    }
    int setGamma(int screen, double gamma) {
        // NaN has to be caught by isfinite, since it would pass the comparison with 0.
        if (!valid(screen) || !std::isfinite(gamma) || gamma <= 0) return IMAGE_ERR_BAD_ARG;
        screens_[size_t(screen)].gamma = gamma;
        return 0;
    }

private:
    bool valid(int screen) const { return screen >= 0 && size_t(screen) < screens_.size(); }
    std::vector<Screen> screens_;
};

// Hue in degrees 0..359 (0 for greys), saturation and value 0..255.
class Colors final : public ColorServices {
public:
    void rgbToHsv(Hsv *out, const unsigned char *rgb) override { *out = hsv(rgb[0], rgb[1], rgb[2]); }
    // packed 0 reads colour triplets, anything else three planes of `count` bytes. With 256
    // colours in planes, entry 5 is read from bytes 5, 261 and 517.
    void hsvTable(Hsv *out, int count, const unsigned char *palette, int packed) override {
        for (int i = 0; i < count; ++i) {
            if (packed == 0)
                out[i] = hsv(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
            else
                out[i] = hsv(palette[i], palette[count + i], palette[2 * count + i]);
        }
    }

private:
    static Hsv hsv(int r, int g, int b) {
        const int high = std::max({r, g, b}), low = std::min({r, g, b});
        Hsv out;
        out.value = high;
        // Black and greys have no hue, and leaving here also keeps the divisions by `high` and
        // `range` below from dividing by zero.
        if (high == 0 || high == low) return out;
        const int range = high - low;
        // Adding half the divisor rounds to nearest: (200, 100, 50) has range 150 and gives (38250
        // + 100) / 200 = 191.
        out.saturation = (255 * range + high / 2) / high;
        double hue;
        // On a tie the earlier branch wins, with the same hue: yellow (255, 255, 0) counts as
        // red-led and gets 60.
        if (high == r)
            hue = 60.0 * (g - b) / range;
        else if (high == g)
            hue = 120.0 + 60.0 * (b - r) / range;
        else
            hue = 240.0 + 60.0 * (r - g) / range;
        int degrees = int(std::lround(hue));
        degrees %= 360;
        // Red-led colours with more blue than green come out negative: (255, 0, 10) gives -2.35,
        // rounded to -2, and becomes 358.
        if (degrees < 0) degrees += 360;
        out.hue = degrees;
        return out;
    }
};

Screens &theScreens() {
    static Screens instance;
    return instance;
}

}  // namespace

ScreenServices &screens() { return theScreens(); }
ColorServices &colors() {
    static Colors instance;
    return instance;
}
void resetScreens() { theScreens().reset(); }

}  // namespace vek::standalone

using vek::standalone::theScreens;

extern "C" {

VEK_EXPORT int vekHost_setScreenCount(int count) {
    return vek::guarded([&] { return theScreens().setCount(count); });
}
VEK_EXPORT int vekHost_setScreenPixels(int screen, int width, int height, const unsigned char *rgb) {
    return vek::guarded([&] { return theScreens().setPixels(screen, width, height, rgb); });
}
VEK_EXPORT int vekHost_setScreenPalette(int screen, const unsigned char *triplets, int count) {
    return theScreens().setPalette(screen, triplets, count);
}
VEK_EXPORT int vekHost_setScreenGamma(int screen, double gamma) { return theScreens().setGamma(screen, gamma); }

}  // extern "C"

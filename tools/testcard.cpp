/*
 * Computes the test card pixel by pixel. The relative height fy picks a band: hue ramp, grey ramp,
 * fine lines at the bottom, and between them a colour disc on a smooth background with letters
 * drawn over it. Colours are doubles in 0..1 and become bytes only when stored.
 */
#include "tools/testcard.h"

#include "tools/font.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vektool {
namespace {

struct Rgb {
    double r, g, b;
};

// Fully saturated colour of a hue angle in [0, 1).
Rgb hue(double h) {
    // A channel rises over one sixth of the circle, stays full for two and falls over one. At h =
    // 0.5, k is 3 and v is 2, 0 and 4 for red, green and blue, which gives pure red.
    double k = h * 6.0;
    auto channel = [&](double offset) {
        double v = std::fmod(k + offset, 6.0);
        return std::clamp(std::min(v, 4.0 - v), 0.0, 1.0);
    };
    return {channel(5.0), channel(3.0), channel(1.0)};
}

// The letters drawn as glyph-like detail.
constexpr char kLetters[] = "ABCVEK";

}  // namespace

std::vector<unsigned char> makeTestCard(int width, int height) {
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    const double cx = width * 0.72, cy = height * 0.42, radius = std::min(width, height) * 0.3;
    for (int y = 0; y < height; ++y) {
        unsigned char *row = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            // max(1, ...) avoids a division by zero when a side is one pixel.
            double fx = double(x) / std::max(1, width - 1), fy = double(y) / std::max(1, height - 1);
            Rgb c;
            if (fy < 0.12) {
                c = hue(fx);  // hue ramp
            } else if (fy < 0.2) {
                c = {fx, fx, fx};  // grey ramp
            } else if (fy > 0.88) {
                // Fine lines: alternating one-pixel stripes of growing period.
                int period = 1 + (x * 4) / std::max(1, width);
                // period is the stripe width: at width 800 it is 1 up to x = 199 and 4 from x =
                // 600.
                bool on = ((x / period) & 1) != 0;
                c = on ? Rgb{1, 1, 1} : Rgb{0, 0, 0};
            } else {
                double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
                if (d < radius) {
                    double angle = std::atan2(dy, dx) / (2 * std::numbers::pi) + 0.5;
                    Rgb h = hue(angle);
                    double s = d / radius;  // white at the centre, saturated at the rim
                    c = {1 - s + s * h.r, 1 - s + s * h.g, 1 - s + s * h.b};
                } else {
                    c = {fx * 0.8, fy * 0.8, (1 - fx) * 0.6 + 0.2};  // smooth background
                }
                // Glyph-like detail on the left.
                int gx = (x - width / 20) / 2, gy = (y - height / 4) / 2;
                // A letter takes six columns, the last one a gap; the bound 6 * 6 keeps the index
                // within the six letters.
                if (gx >= 0 && gy >= 0 && gy < 7 && gx < 6 * 6) {
                    int glyph = gx / 6, col = gx % 6;
                    // Bit 4 of a glyph row is its left column. The name is qualified because the
                    // local glyph hides the function.
                    if (col < 5 && (vektool::glyph(kLetters[glyph])[gy] >> (4 - col)) & 1) c = {0, 0, 0};
                }
            }
            row[x] = (unsigned char)std::lround(std::clamp(c.r, 0.0, 1.0) * 255);
            // The planes alternate by row: width red bytes, then width green, then width blue.
            row[width + x] = (unsigned char)std::lround(std::clamp(c.g, 0.0, 1.0) * 255);
            row[2 * width + x] = (unsigned char)std::lround(std::clamp(c.b, 0.0, 1.0) * 255);
        }
    }
    return rgb;
}

}  // namespace vektool

// A bilevel page that looks like a plotted drawing (frame, grid, straight and slanted lines,
// circles, lines of lettering), made the same way for a given seed: the tests' and benchmarks'
// stand-in for a scanned or plotted sheet. Rows are packed, most significant bit first, 1 = ink,
// as a PBM file holds them. Header-only: the benchmarks and the tests both draw with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek::drawing {

class Page {
public:
    Page(int width, int height) : width_(width), height_(height), rowBytes_((size_t(width) + 7) / 8),
                                  bits_(rowBytes_ * size_t(height), 0) {}
    int width() const { return width_; }
    int height() const { return height_; }
    size_t rowBytes() const { return rowBytes_; }
    const std::vector<uint8_t> &bits() const { return bits_; }

    void dot(int x, int y, int pen) {
        for (int dy = 0; dy < pen; ++dy)
            for (int dx = 0; dx < pen; ++dx) set(x + dx, y + dy);
    }
    void line(int x0, int y0, int x1, int y1, int pen) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps ? double(i) / steps : 0;
            dot(int(std::lround(x0 + t * (x1 - x0))), int(std::lround(y0 + t * (y1 - y0))), pen);
        }
    }
    void circle(int cx, int cy, int r, int pen) {
        const int steps = std::max(8, int(6.3 * r));
        for (int i = 0; i < steps; ++i) {
            const double a = 6.283185307 * i / steps;
            dot(int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a))), pen);
        }
    }

private:
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) bits_[size_t(y) * rowBytes_ + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
    int width_, height_;
    size_t rowBytes_;
    std::vector<uint8_t> bits_;
};

// A small deterministic generator (the drawing must not change between runs or machines).
class Dice {
public:
    explicit Dice(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    int below(int n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return int((state_ >> 33) % uint64_t(n > 0 ? n : 1));
    }

private:
    uint64_t state_;
};

// Lettering: a line of glyphs of a few strokes each, `size` pixels high.
inline void lettering(Page &page, Dice &dice, int x, int y, int glyphs, int size) {
    for (int g = 0; g < glyphs; ++g, x += size * 3 / 4) {
        if (dice.below(6) == 0) continue;  // a space
        for (int s = 0, strokes = 2 + dice.below(3); s < strokes; ++s)
            page.line(x + dice.below(size / 2), y + dice.below(size), x + dice.below(size / 2), y + dice.below(size),
                      std::max(1, size / 12));
    }
}

inline Page drawPage(int width, int height, uint32_t seed) {
    Page page(width, height);
    Dice dice(seed);
    const int margin = std::max(8, width / 70), pen = std::max(1, width / 5000);
    page.line(margin, margin, width - margin, margin, 4 * pen);
    page.line(width - margin, margin, width - margin, height - margin, 4 * pen);
    page.line(width - margin, height - margin, margin, height - margin, 4 * pen);
    page.line(margin, height - margin, margin, margin, 4 * pen);
    for (int x = margin; x < width - margin; x += std::max(50, width / 14)) page.line(x, margin, x, margin + 30 * pen, pen);
    const long area = long(width) * long(height);
    for (long n = area / 120000; n > 0; --n) {
        const int x = margin + dice.below(width - 2 * margin), y = margin + dice.below(height - 2 * margin);
        const int length = 20 + dice.below(std::max(40, width / 5));
        switch (dice.below(10)) {
        case 0:
        case 1:
        case 2:
        case 3: page.line(x, y, std::min(width - margin, x + length), y, pen * (1 + dice.below(3))); break;
        case 4:
        case 5:
        case 6: page.line(x, y, x, std::min(height - margin, y + length), pen * (1 + dice.below(3))); break;
        case 7: page.line(x, y, x + length / 2 - dice.below(length), y + length / 2, pen); break;
        default: page.circle(x, y, 5 + dice.below(std::max(10, width / 40)), pen);
        }
    }
    const int size = std::max(8, width / 400);
    for (long n = area / 1500000 + 1; n > 0; --n)
        lettering(page, dice, margin + dice.below(width / 2), margin + dice.below(height - 2 * margin - size), 10 + dice.below(40),
                  size);
    return page;
}

// The page as a PBM file (1 = black, as the page holds it); false when it cannot be written.
inline bool writePbm(const std::string &path, const Page &page) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P4\n%d %d\n", page.width(), page.height());
    const bool ok = std::fwrite(page.bits().data(), 1, page.bits().size(), f) == page.bits().size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace vek::drawing

// Turning pictures clockwise by any angle. Quarter turns move pixels exactly (picture_orient.cpp);
// any other angle samples the input bilinearly, premultiplied by alpha, at the centre of every
// pixel of a canvas that holds the whole turned picture, turned back about the picture's centre.
// The canvas is the one ImageMagick's -rotate makes: in each axis, from the turned picture's
// extent e about the centre c, the pixels from floor(c - e/2 - 0.5) to ceil(c + e/2 + 0.5).
#include <algorithm>
#include <cmath>

#include "color/picture_rows.h"
#include "geometry/picture_common.h"
#include "geometry/picture_resample.h"

namespace vek {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Canvas {
    int64_t first, size;  // the first pixel (relative to the input's) and the pixel count
};

Canvas canvasAxis(double length, double extent) {
    const double low = (length - extent) / 2, high = (length + extent) / 2;
    const int64_t first = int64_t(std::floor(low - 0.5));
    return {first, int64_t(std::ceil(high - double(first) + 0.5))};
}

struct Turn {
    const VekPicture &in;
    int channels;     // of the output
    bool alpha;       // the output has alpha
    double cosine, sine;
    Canvas x, y;
    float background[4];  // premultiplied, in the output's channels (alpha last)

    // The input pixel (column, row) premultiplied into p, or the background outside the picture.
    void pixel(int64_t column, int64_t row, float *p) const {
        if (column < 0 || row < 0 || column >= in.width || row >= in.height) {
            std::copy(background, background + channels, p);
            return;
        }
        uint8_t rgba[4];
        pix::rowToRgba(in, int32_t(row), int32_t(column), 1, rgba);
        const float a = rgba[3] / 255.0f;
        const int colours = alpha ? channels - 1 : channels;
        for (int c = 0; c < colours; ++c) p[c] = rgba[c] * a;
        if (alpha) p[colours] = float(rgba[3]);
    }
};

// Output row j: each pixel's centre turned back into the input, its four neighbours weighed.
void turnRow(const Turn &t, int32_t j, uint8_t *out) {
    const double cx = t.in.width / 2.0, cy = t.in.height / 2.0;
    const double dy = double(t.y.first) + j + 0.5 - cy;
    const int colours = t.alpha ? t.channels - 1 : t.channels;
    for (int64_t i = 0; i < t.x.size; ++i) {
        const double dx = double(t.x.first) + double(i) + 0.5 - cx;
        const double sx = dx * t.cosine + dy * t.sine + cx - 0.5, sy = -dx * t.sine + dy * t.cosine + cy - 0.5;
        const double fx = std::floor(sx), fy = std::floor(sy);
        const auto column = int64_t(fx), row = int64_t(fy);
        const float wx = float(sx - fx), wy = float(sy - fy);
        float p[4][4], sum[4];
        t.pixel(column, row, p[0]);
        t.pixel(column + 1, row, p[1]);
        t.pixel(column, row + 1, p[2]);
        t.pixel(column + 1, row + 1, p[3]);
        for (int c = 0; c < t.channels; ++c)
            sum[c] = (p[0][c] * (1 - wx) + p[1][c] * wx) * (1 - wy) + (p[2][c] * (1 - wx) + p[3][c] * wx) * wy;
        uint8_t *o = out + size_t(i) * size_t(t.channels);
        const float a = t.alpha ? sum[colours] : 255.0f;
        for (int c = 0; c < colours; ++c)
            o[c] = a <= 0 ? 0 : uint8_t(std::clamp(int(sum[c] * 255.0f / a + 0.5f), 0, 255));
        if (t.alpha) o[colours] = uint8_t(std::clamp(int(a + 0.5f), 0, 255));
    }
}

// The background in the output's channels, premultiplied by its alpha.
void setBackground(Turn &t, VekColor bg) {
    const float a = bg.a / 255.0f;
    if (t.channels <= 2) {
        t.background[0] = float(greyValue(bg.r, bg.g, bg.b)) * a;
    } else {
        t.background[0] = bg.r * a, t.background[1] = bg.g * a, t.background[2] = bg.b * a;
    }
    if (t.alpha) t.background[t.channels - 1] = float(bg.a);
}

int turnAnyAngle(const VekPicture &in, double radians, const GeometrySettings &settings, PictureOwner &out) {
    const double c = std::cos(radians), s = std::sin(radians);
    const Canvas x = canvasAxis(in.width, in.width * std::fabs(c) + in.height * std::fabs(s));
    const Canvas y = canvasAxis(in.height, in.width * std::fabs(s) + in.height * std::fabs(c));
    if (x.size > INT32_MAX || y.size > INT32_MAX) return IMAGE_ERR_NO_MEMORY;
    int layout = geo::resampledLayout(in);
    if (settings.background.a != 255 && !layoutHasAlpha(layout))
        layout = layout == VEK_LAYOUT_GREY ? VEK_LAYOUT_GREY_ALPHA : VEK_LAYOUT_RGBA;
    PictureOwner made;
    if (int status = geo::createLike(made, in, int32_t(x.size), int32_t(y.size), layout)) return status;
    Turn t{in, layoutChannels(layout), layoutHasAlpha(layout), c, s, x, y, {}};
    setBackground(t, settings.background);
    VekPicture &o = *made;
    const int status = geo::eachBand(settings, 4 * geo::pixelsOf(o), o.height, 8, [&](int, int32_t from, int32_t to) {
        for (int32_t j = from; j < to; ++j) turnRow(t, j, pix::rowOf(o, j));
    });
    if (status) return status;
    out = std::move(made);
    return 0;
}

}  // namespace

int rotatePicture(const VekPicture &in, double degrees, const GeometrySettings &settings, PictureOwner &out) {
    if (!pix::validPicture(in) || !std::isfinite(degrees)) return IMAGE_ERR_BAD_ARG;
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    if (turn == 0) return orientPicture(in, {}, settings, out);
    if (turn == 90) return orientPicture(in, {true, false, true}, settings, out);
    if (turn == 180) return orientPicture(in, {false, true, true}, settings, out);
    if (turn == 270) return orientPicture(in, {true, true, false}, settings, out);
    return turnAnyAngle(in, turn * kPi / 180.0, settings, out);
}

}  // namespace vek

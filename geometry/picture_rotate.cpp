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
    int layout;       // of the output
    int channels;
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
        const int colours = alpha ? channels - 1 : channels;
        uint8_t rgba[4];
        const uint8_t *s = rgba;
        if (in.layout == layout) {  // the samples as they are, alpha last
            s = pix::rowOf(in, int32_t(row)) + size_t(column) * size_t(channels);
        } else {
            pix::rowToRgba(in, int32_t(row), int32_t(column), 1, rgba);
            rgba[colours] = rgba[3];
        }
        const int a = alpha ? s[colours] : 255;
        for (int c = 0; c < colours; ++c) p[c] = float(s[c] * a) * (1.0f / 255.0f);
        if (alpha) p[colours] = float(a);
    }
};

// The four neighbours weighed: premultiplied samples in p, the straight result in o.
inline void blend(const Turn &t, float (*p)[4], float wx, float wy, uint8_t *o) {
    const int colours = t.alpha ? t.channels - 1 : t.channels;
    float sum[4];
    for (int c = 0; c < t.channels; ++c)
        sum[c] = (p[0][c] * (1 - wx) + p[1][c] * wx) * (1 - wy) + (p[2][c] * (1 - wx) + p[3][c] * wx) * wy;
    const float a = t.alpha ? sum[colours] : 255.0f;
    for (int c = 0; c < colours; ++c) o[c] = a <= 0 ? 0 : uint8_t(std::clamp(int(sum[c] * 255.0f / a + 0.5f), 0, 255));
    if (t.alpha) o[colours] = uint8_t(std::clamp(int(a + 0.5f), 0, 255));
}

// Four neighbours inside a picture of opaque byte samples, read where they are.
template <int Channels>
inline void blendOpaque(const uint8_t *top, const uint8_t *bottom, float wx, float wy, uint8_t *o) {
    for (int c = 0; c < Channels; ++c) {
        const float upper = top[c] * (1 - wx) + top[Channels + c] * wx;
        const float lower = bottom[c] * (1 - wx) + bottom[Channels + c] * wx;
        o[c] = uint8_t(std::clamp(int(upper * (1 - wy) + lower * wy + 0.5f), 0, 255));
    }
}

// Output row j: each pixel's centre turned back into the input, its four neighbours weighed.
template <int Opaque>
void turnRow(const Turn &t, int32_t j, uint8_t *out) {
    const double cx = t.in.width / 2.0, cy = t.in.height / 2.0;
    const double dy = double(t.y.first) + j + 0.5 - cy;
    for (int64_t i = 0; i < t.x.size; ++i) {
        const double dx = double(t.x.first) + double(i) + 0.5 - cx;
        const double sx = dx * t.cosine + dy * t.sine + cx - 0.5, sy = -dx * t.sine + dy * t.cosine + cy - 0.5;
        const double fx = std::floor(sx), fy = std::floor(sy);
        const auto column = int64_t(fx), row = int64_t(fy);
        const float wx = float(sx - fx), wy = float(sy - fy);
        uint8_t *o = out + size_t(i) * size_t(t.channels);
        if (Opaque && column >= 0 && row >= 0 && column + 1 < t.in.width && row + 1 < t.in.height) {
            const size_t at = size_t(column) * Opaque;
            blendOpaque<Opaque>(pix::rowOf(t.in, int32_t(row)) + at, pix::rowOf(t.in, int32_t(row + 1)) + at, wx, wy, o);
            continue;
        }
        float p[4][4];
        t.pixel(column, row, p[0]);
        t.pixel(column + 1, row, p[1]);
        t.pixel(column, row + 1, p[2]);
        t.pixel(column + 1, row + 1, p[3]);
        blend(t, p, wx, wy, o);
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
    Turn t{in, layout, layoutChannels(layout), layoutHasAlpha(layout), c, s, x, y, {}};
    setBackground(t, settings.background);
    VekPicture &o = *made;
    const int status = geo::eachBand(settings, 4 * geo::pixelsOf(o), o.height, 8, [&](int, int32_t from, int32_t to) {
        // Grey and RGB pictures (the output's layout) take their inner pixels from where they are.
        for (int32_t j = from; j < to; ++j) {
            if (in.layout == VEK_LAYOUT_GREY && layout == in.layout)
                turnRow<1>(t, j, pix::rowOf(o, j));
            else if (in.layout == VEK_LAYOUT_RGB && layout == in.layout)
                turnRow<3>(t, j, pix::rowOf(o, j));
            else
                turnRow<0>(t, j, pix::rowOf(o, j));
        }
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

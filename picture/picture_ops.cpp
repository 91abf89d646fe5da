// The picture API's conversions and geometry: each shim checks its pointers, turns the options
// into settings and hands the new picture over only when it is complete.
#include "color/picture_convert.h"
#include "core/guard.h"
#include "core/picture.h"
#include "geometry/picture_geometry.h"
#include "picture/picture_ops.h"

namespace vek::picture {

// Converts, resizes, rotates, mirrors and crops pictures, each time into a new picture that leaves
// the input as a const source. An entry point first resolves its options to a full record, the
// caller's or these defaults, and settingsOf or geometryOf then picks out the fields that the
// operation takes. handOver runs the operation on an empty owner and stores the result only on
// status 0. Fields not named here stay zero from the braces, including the stop callback and its
// context.
VekConvertOptions convertDefaults() {
    VekConvertOptions o{};
    o.dither = 1;
    o.background = VekColor{255, 255, 255, 255};
    o.filter = VEK_FILTER_DEFAULT;
    return o;
}

}  // namespace vek::picture

namespace {

// Options are taken whole or not at all: a caller's record is used as it stands, and its zero
// fields are not filled from the defaults. Callers who want to change one field start from
// vekPicture_initConvertOptions.
VekConvertOptions resolved(const VekConvertOptions *options) {
    return options ? *options : vek::picture::convertDefaults();
}

// Used by conversion only. It carries dither and colours, which geometryOf leaves out, and has no
// filter. Any dither value other than 0 turns dithering on.
vek::ConvertSettings settingsOf(const VekConvertOptions &o) {
    vek::ConvertSettings s;
    s.dither = o.dither != 0;
    s.colors = o.colors;
    s.background = o.background;
    s.threads = o.threads;
    s.stop = vek::StopPoll(o.stop, o.stopContext);
    return s;
}

// Used by the operations that move or resample pixels. The filter comes from here, and the stop
// callback is wrapped together with its context, as in settingsOf.
vek::GeometrySettings geometryOf(const VekConvertOptions &o) {
    vek::GeometrySettings s;
    s.filter = o.filter;
    s.background = o.background;
    s.threads = o.threads;
    s.stop = vek::StopPoll(o.stop, o.stopContext);
    return s;
}

// Runs make(picture, result owner) and hands the result over; the output pointer is null on any
// failure.
template <class F>
int handOver(VekPicture **result, const VekPicture *picture, F &&make) {
    return vek::guarded([&] {
        // The result pointer is tested first because it is cleared next, before the input is
        // checked. A picture already held in *result is overwritten, not freed.
        if (!result) return IMAGE_ERR_BAD_ARG;
        *result = nullptr;
        if (!picture) return IMAGE_ERR_BAD_ARG;
        vek::PictureOwner made;
        if (int status = make(*picture, made)) return status;
        *result = made.release();
        return 0;
    });
}

}  // namespace

extern "C" {

VEK_EXPORT int vekPicture_convert(VekPicture **result, const VekPicture *picture, int32_t layout,
                                  const VekConvertOptions *options) {
    // The copy lives in this frame and the callback refers to it, which holds because handOver
    // calls the callback before it returns.
    const VekConvertOptions o = resolved(options);
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        return vek::convertPicture(in, layout, settingsOf(o), out);
    });
}

VEK_EXPORT int vekPicture_resize(VekPicture **result, const VekPicture *picture, int32_t width, int32_t height,
                                 const VekConvertOptions *options) {
    const VekConvertOptions o = resolved(options);
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        return vek::resizePicture(in, width, height, geometryOf(o), out);
    });
}

VEK_EXPORT int vekPicture_rotate(VekPicture **result, const VekPicture *picture, double degrees,
                                 const VekConvertOptions *options) {
    const VekConvertOptions o = resolved(options);
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        return vek::rotatePicture(in, degrees, geometryOf(o), out);
    });
}

VEK_EXPORT int vekPicture_flip(VekPicture **result, const VekPicture *picture) {
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        // Flip sets the last of the three orientation flags and flop the middle one; apart from
        // that the two calls are the same. Neither takes options, so both run on the defaults.
        return vek::orientPicture(in, {false, false, true}, geometryOf(resolved(nullptr)), out);
    });
}

VEK_EXPORT int vekPicture_flop(VekPicture **result, const VekPicture *picture) {
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        return vek::orientPicture(in, {false, true, false}, geometryOf(resolved(nullptr)), out);
    });
}

VEK_EXPORT int vekPicture_crop(VekPicture **result, const VekPicture *picture, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
    // The rectangle is passed on unchanged, and cropPicture decides what happens when it reaches
    // beyond the picture.
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        return vek::cropPicture(in, x, y, width, height, geometryOf(resolved(nullptr)), out);
    });
}

VEK_EXPORT int vekPicture_autoOrient(VekPicture **result, const VekPicture *picture) {
    return handOver(result, picture, [&](const VekPicture &in, vek::PictureOwner &out) {
        return vek::autoOrientPicture(in, geometryOf(resolved(nullptr)), out);
    });
}

}  // extern "C"

// What the geometry on pictures shares: new pictures made like their input, and the threads.
#pragma once

#include <cstdint>

#include "core/picture.h"
#include "core/workers.h"
#include "geometry/picture_geometry.h"

namespace vek::geo {

// A picture of the given size and layout with `in`'s metadata and, when the layout is kept, its
// palette; its pixels are not cleared.
int createLike(PictureOwner &out, const VekPicture &in, int32_t width, int32_t height, int layout);

inline uint64_t pixelsOf(const VekPicture &p) { return uint64_t(p.width) * uint64_t(p.height); }

// Runs body(thread, from, to) over `total` rows (or blocks of rows) in bands, on the threads of
// the settings for an operation of `work` pixels; every row its own band for one thread.
template <class F>
int eachBand(const GeometrySettings &settings, uint64_t work, int32_t total, int32_t minimumRows, F &&body) {
    const int threads = threadsFor(settings.threads, work);
    return runBands(threads, total, bandRowsFor(threads, total, minimumRows), settings.stop, body);
}

}  // namespace vek::geo

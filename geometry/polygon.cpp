// Scan-line polygon fill with the even-odd rule: on every row the crossings of the polygon's
// edges with the row's centre line are sorted, and the pixels between the first and second, the
// third and fourth, ... are painted.
#include <algorithm>
#include <cmath>

#include "core/guard.h"
#include "core/stop.h"
#include "geometry/host_calls.h"
#include "geometry/image_view.h"
#include "vekimage/geometry.h"

namespace vek::geo {
namespace {

// NaN goes to lo.
double bounded(double v, double lo, double hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// The crossings of the edges (point i - 1 to point i, for i = 1 .. count - 1) with the line y,
// into out, which has room for count + 2 values (one an edge, and the two of the outside flag).
int crossings(const double *points, int count, double y, bool outside, double width, double *out) {
    auto side = [&](int i) {
        const double py = points[2 * i + 1];
        return py > y ? 1 : py < y ? -1 : 0;
    };
    int n = 0;
    for (int i = 1; i < count; ++i) {
        // The closing point's neighbour is point 1: the polygon goes on past its first point.
        const int before = side(i - 1), here = side(i), after = side(i + 1 < count ? i + 1 : 1);
        const double x0 = points[2 * (i - 1)], y0 = points[2 * (i - 1) + 1], x1 = points[2 * i], y1 = points[2 * i + 1];
        if (here != 0 && before * here < 0)
            out[n++] = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
        else if (here == 0 && before * after < 0)
            out[n++] = x1;  // a vertex on the line between neighbours on either side
    }
    if (outside) {
        out[n++] = 0;
        out[n++] = width;
    }
    // Crossings far off only need to stay off the image, and a NaN (from an infinite corner)
    // would leave the sort without an order.
    for (int k = 0; k < n; ++k) out[k] = bounded(out[k], -1, width + 1);
    return n;
}

template <class Layout>
int fillRows(const ImageView &image, const Layout &layout, int *painted, const double *points, int count,
             bool outside, uint32_t value, const StopPoll &poll) {
    const ImageSize size = image.size;
    if (count < 2 || size.x <= 0 || size.y <= 0) return 0;
    Scratch list = Scratch::tagged(tag("PLYx"), (size_t(count) + 2) * sizeof(double));
    if (!list) return IMAGE_ERR_NO_MEMORY;
    RowWriter writer(image);
    if (!writer) return IMAGE_ERR_NO_MEMORY;
    int32_t first = 0, last = size.y - 1;
    if (!outside) {
        double low = INFINITY, high = -INFINITY;
        for (int i = 0; i < count; ++i) {
            low = std::fmin(low, points[2 * i + 1]);
            high = std::fmax(high, points[2 * i + 1]);
        }
        first = std::max(first, int32_t(std::ceil(bounded(low, -1, size.y + 1.0))));
        last = std::min(last, int32_t(std::floor(bounded(high, -1, size.y + 1.0))) - 1);
    }
    double *x = list.as<double>();
    for (int32_t r = first; r <= last; ++r) {
        if (poll.progress(last - first + 1, r - first)) return IMAGE_ERR_ABORTED;
        const int n = crossings(points, count, r + 0.5, outside, double(size.x), x);
        if (n < 2) continue;
        hostSort(x, n);
        unsigned char *row = nullptr;
        for (int k = 0; k + 1 < n; k += 2) {
            // Columns whose whole width lies between the two crossings.
            const int32_t u = std::max(0, int32_t(std::ceil(x[k])));
            const int32_t v = std::min(size.x - 1, int32_t(std::floor(x[k + 1])) - 1);
            if (u > v) continue;
            if (!row) row = writer.edit(r);
            layout.fill(row, size_t(u), size_t(v) + 1, value);
        }
        if (!row) continue;
        if (int status = writer.commit(r)) return status;
        if (painted) *painted = 1;
    }
    return 0;
}

int fillPolygon(const ImageView &image, int *painted, const double *points, int count, int outside, uint32_t value,
                int stop) {
    if (!image.data || (!points && count > 0)) return IMAGE_ERR_BAD_ARG;
    const StopPoll poll(stop);
    return withLayout(image.format, image.size.x, [&](const auto &layout) {
        return fillRows(image, layout, painted, points, count, outside != 0, value, poll);
    });
}

}  // namespace
}  // namespace vek::geo

extern "C" {

VEK_EXPORT int vekImage_setMapPolygon(void *image, int *painted, const ImageSize *size, int format,
                                      const double *points, int count, int outside, int value, int stop) {
    if (painted) *painted = 0;
    const bool handled = format == IMAGEFORMAT_BITMAP || format == IMAGEFORMAT_RLEBITMAP ||
                         format == IMAGEFORMAT_BYTEMAP || format == IMAGEFORMAT_GREYSCALE ||
                         format == IMAGEFORMAT_PACKBYTE;
    if (!handled || !size) return IMAGE_ERR_BAD_ARG;
    const bool bits = format == IMAGEFORMAT_BITMAP || format == IMAGEFORMAT_RLEBITMAP;
    const uint32_t pixel = bits ? uint32_t(value != 0) : uint32_t(value & 0xFF);
    return vek::guarded([&] {
        return vek::geo::fillPolygon({image, *size, format}, painted, points, count, outside, pixel, stop);
    });
}

VEK_EXPORT int vekImage_setRGBPolygon(unsigned char *image, int *painted, const ImageSize *size, const double *points,
                                      int count, int outside, const unsigned char *colour, int stop) {
    if (painted) *painted = 0;
    if (!size || !colour) return IMAGE_ERR_BAD_ARG;
    const uint32_t pixel = uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16;
    return vek::guarded([&] {
        return vek::geo::fillPolygon({image, *size, IMAGEFORMAT_RGB}, painted, points, count, outside, pixel, stop);
    });
}

}  // extern "C"

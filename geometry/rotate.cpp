// Quarter and half turns, mirrors and the upright orientation of in-memory images.
#include <algorithm>
#include <cstring>

#include "core/guard.h"
#include "core/stop.h"
#include "geometry/image_view.h"
#include "geometry/transpose.h"
#include "vekimage/geometry.h"

namespace vek::geo {
namespace {

// ---- Byte-organised images (formats 3 to 7), by the blocks of geometry/transpose.h.

struct Plane {
    const uint8_t *in;  // the plane's first pixel
    uint8_t *out;       // where input pixel (0, 0) goes
};

// E bytes a pixel, `planes` planes; polls once per input row before the block row holding it.
template <size_t E>
int turnPlanes(const Plane *planes, int count, ImageSize size, size_t inStride, size_t outStride, bool ccw,
               const StopPoll &poll) {
    // 90: input (r, c) to output row x - 1 - c, column r; 270: to output row c, column y - 1 - r.
    const ptrdiff_t perRow = ccw ? ptrdiff_t(E) : -ptrdiff_t(E);
    const ptrdiff_t perColumn = ccw ? -ptrdiff_t(outStride) : ptrdiff_t(outStride);
    for (int32_t r0 = 0; r0 < size.y; r0 += blockSide) {
        const int32_t rows = std::min(blockSide, size.y - r0);
        for (int32_t r = r0; r < r0 + rows; ++r)
            if (poll.progress(size.y, r)) return IMAGE_ERR_ABORTED;
        for (int p = 0; p < count; ++p)
            for (int32_t c0 = 0; c0 < size.x; c0 += blockSide)
                turnBlock<E>(planes[p].in + size_t(r0) * inStride + size_t(c0) * E, inStride,
                             planes[p].out + r0 * perRow + c0 * perColumn, perRow, perColumn, rows,
                             std::min(blockSide, size.x - c0));
    }
    return 0;
}

int turnBytes(const ImageView &in, const ImageView &out, bool ccw, const StopPoll &poll) {
    const ImageSize size = in.size;
    if (size.x == 0 || size.y == 0) return 0;
    const size_t inStride = plainRowBytes(in.format, size.x), outStride = plainRowBytes(in.format, size.y);
    // Where input pixel (0, 0) of a plane goes: output row x - 1 (90) or column y - 1 (270).
    const auto origin = [&](uint8_t *plane, size_t pixelBytes) {
        return ccw ? plane + size_t(size.x - 1) * outStride : plane + size_t(size.y - 1) * pixelBytes;
    };
    switch (in.format) {
    case IMAGEFORMAT_RGB: {
        // Each row holds its three planes one after the other, in the input and the output.
        Plane planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p] = {in.bytes() + size_t(p) * size_t(size.x), origin(out.bytes() + size_t(p) * size_t(size.y), 1)};
        return turnPlanes<1>(planes, 3, size, inStride, outStride, ccw, poll);
    }
    case IMAGEFORMAT_RGBINTERLEAVED: {
        const Plane plane{in.bytes(), origin(out.bytes(), 3)};
        return turnPlanes<3>(&plane, 1, size, inStride, outStride, ccw, poll);
    }
    case IMAGEFORMAT_RGBA: {
        const Plane plane{in.bytes(), origin(out.bytes(), 4)};
        return turnPlanes<4>(&plane, 1, size, inStride, outStride, ccw, poll);
    }
    default: {
        const Plane plane{in.bytes(), origin(out.bytes(), 1)};
        return turnPlanes<1>(&plane, 1, size, inStride, outStride, ccw, poll);
    }
    }
}

// ---- Every format, row by row

// Output row y - 1 - r is input row r reversed.
template <class Rows, class Layout>
int halfTurn(const Rows &rows, const Layout &layout, RowWriter &out, ImageSize size, const StopPoll &poll) {
    for (int32_t r = 0; r < size.y; ++r) {
        if (poll.progress(size.y, r)) return IMAGE_ERR_ABORTED;
        const int32_t o = size.y - 1 - r;
        auto src = rows.row(r);
        unsigned char *dst = out.row(o);
        for (int32_t c = 0; c < size.x; ++c) layout.set(dst, size_t(size.x - 1 - c), src.at(c));
        if (int status = out.commit(o)) return status;
    }
    return 0;
}

// Output rows are input columns: a reader for every input row gives one pixel to each output row
// in turn, so every input row is walked once from left to right.
template <class Rows, class Layout>
int quarterTurn(const Rows &rows, const Layout &inputLayout, RowWriter &out, ImageSize size, bool ccw,
                const StopPoll &poll) {
    const Layout layout = inputLayout.forWidth(size_t(size.y));
    using Row = typename Rows::Row;
    static_assert(std::is_trivially_copyable_v<Row>);
    Scratch readers = Scratch::tagged(tag("ROTc"), std::max<size_t>(size_t(size.y) * sizeof(Row), 1));
    if (!readers) return IMAGE_ERR_NO_MEMORY;
    Row *reader = readers.as<Row>();
    for (int32_t r = 0; r < size.y; ++r) reader[r] = rows.row(r);
    for (int32_t c = 0; c < size.x; ++c) {
        if (poll.progress(size.x, c)) return IMAGE_ERR_ABORTED;
        // 90: output row x - 1 - c from the top input row down; 270: row c from the bottom up.
        const int32_t o = ccw ? size.x - 1 - c : c;
        unsigned char *dst = out.row(o);
        if (ccw)
            for (int32_t i = 0; i < size.y; ++i) layout.set(dst, size_t(i), reader[i].at(c));
        else
            for (int32_t i = 0; i < size.y; ++i) layout.set(dst, size_t(i), reader[size.y - 1 - i].at(c));
        if (int status = out.commit(o)) return status;
    }
    return 0;
}

int rotate(void **image, ImageSize *newSize, void *input, const ImageSize *inputSize, int format, int angle,
           int stop) {
    if (!image || !input || !inputSize || !isImageFormat(format)) return IMAGE_ERR_BAD_ARG;
    if (angle != 90 && angle != 180 && angle != 270) return IMAGE_ERR_BAD_ARG;
    const ImageSize in = *inputSize;
    if (in.x < 0 || in.y < 0) return IMAGE_ERR_BAD_ARG;
    const ImageSize turned = angle == 180 ? in : ImageSize{in.y, in.x};
    NewImage out = NewImage::allocate(turned, format);
    if (!out) return IMAGE_ERR_NO_MEMORY;
    const ImageView source{input, in, format};
    const StopPoll poll(stop);
    int status;
    if (angle != 180 && isByteBuffer(format)) {
        status = turnBytes(source, out.view(), angle == 90, poll);
    } else {
        RowWriter writer(out.view());
        if (!writer) return IMAGE_ERR_NO_MEMORY;
        status = withRows(source, [&](const auto &rows, const auto &layout) {
            return angle == 180 ? halfTurn(rows, layout, writer, in, poll)
                                : quarterTurn(rows, layout, writer, in, angle == 90, poll);
        });
    }
    if (status) return status;
    const bool replaces = *image == input;
    *image = out.release();
    if (replaces) freeImage(input, in, format);
    // A half turn keeps the size; the byte formats have never reported it.
    if (newSize && (angle != 180 || !isByteBuffer(format))) *newSize = turned;
    return 0;
}

// ---- Mirrors, in place

template <class Rows, class Layout>
int mirrorRows(const Rows &rows, const Layout &layout, RowWriter &out, ImageSize size, const StopPoll &poll) {
    for (int32_t r = 0; r < size.y; ++r) {
        if (poll.progress(size.y, r)) return IMAGE_ERR_ABORTED;
        unsigned char *dst = out.row(r);
        if constexpr (Rows::coded) {
            // The new row is made beside the old one, which stays until its replacement exists.
            auto src = rows.row(r);
            for (int32_t c = 0; c < size.x; ++c) layout.set(dst, size_t(size.x - 1 - c), src.at(c));
        } else {
            for (int32_t j = 0, k = size.x - 1; j < k; ++j, --k) {
                const uint32_t left = layout.get(dst, size_t(j));
                layout.set(dst, size_t(j), layout.get(dst, size_t(k)));
                layout.set(dst, size_t(k), left);
            }
        }
        if (int status = out.commit(r)) return status;
    }
    return 0;
}

int flipRows(const ImageView &image, const StopPoll &poll) {
    const int32_t y = image.size.y;
    if (isRowPointerFormat(image.format)) {
        for (int32_t r = 0; r < y / 2; ++r) std::swap(image.rows()[r], image.rows()[y - 1 - r]);
        return 0;
    }
    const size_t rowBytes = plainRowBytes(image.format, image.size.x);
    for (int32_t r = 0; r < y / 2; ++r) {
        if (poll.progress(y / 2, r)) return IMAGE_ERR_ABORTED;
        unsigned char *top = image.bytes() + size_t(r) * rowBytes;
        std::swap_ranges(top, top + rowBytes, image.bytes() + size_t(y - 1 - r) * rowBytes);
    }
    return 0;
}

int mirror(void *image, const ImageSize *size, int format, int leftToRight, int stop) {
    if (!image || !size || !isImageFormat(format)) return IMAGE_ERR_BAD_ARG;
    if (size->x < 0 || size->y < 0) return IMAGE_ERR_BAD_ARG;
    const ImageView view{image, *size, format};
    const StopPoll poll(stop);
    if (!leftToRight) return flipRows(view, poll);
    RowWriter writer(view);
    if (!writer) return IMAGE_ERR_NO_MEMORY;
    return withRows(view, [&](const auto &rows, const auto &layout) {
        return mirrorRows(rows, layout, writer, view.size, poll);
    });
}

// ---- Upright orientation

enum Step { none, turn90, turn270, leftRight, topBottom };

int upright(void **image, ImageSize *size, int orientation, int format, int stop) {
    // Scanline orientation codes 0..7: upper-left, upper-right, lower-left, lower-right origin,
    // rows vertical (0..3) or horizontal (4..7).
    static const Step steps[8][2] = {
        {turn90, topBottom},  {turn270, none}, {turn90, none},    {turn270, topBottom},
        {none, none},         {leftRight, none}, {topBottom, none}, {leftRight, topBottom},
    };
    if (orientation < 0 || orientation > 7) return 0;
    if (!image || !size) return IMAGE_ERR_BAD_ARG;
    for (Step step : steps[orientation]) {
        int status = 0;
        switch (step) {
        case none: break;
        case turn90:
        case turn270: status = rotate(image, size, *image, size, format, step == turn90 ? 90 : 270, stop); break;
        case leftRight:
        case topBottom: status = mirror(*image, size, format, step == leftRight, stop); break;
        }
        if (status) return status;
    }
    return 0;
}

}  // namespace
}  // namespace vek::geo

extern "C" {

VEK_EXPORT int vekImage_rotate(void **image, ImageSize *newSize, void *input, const ImageSize *inputSize, int format,
                               int angle, int stop) {
    return vek::guarded([&] { return vek::geo::rotate(image, newSize, input, inputSize, format, angle, stop); });
}

VEK_EXPORT int vekImage_mirror(void *image, const ImageSize *size, int format, int leftToRight, int stop) {
    return vek::guarded([&] { return vek::geo::mirror(image, size, format, leftToRight, stop); });
}

VEK_EXPORT int vekImage_convertToUpperLeftHorizontal(void **image, ImageSize *size, int orientation, int format,
                                                     int stop) {
    return vek::guarded([&] { return vek::geo::upright(image, size, orientation, format, stop); });
}

}  // extern "C"

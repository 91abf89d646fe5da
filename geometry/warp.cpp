// Resampling an image through the host's transformation: every output pixel takes the input
// pixel nearest to where the matrix maps it, or the background.
#include <cmath>
#include <cstring>

#include "core/guard.h"
#include "core/stop.h"
#include "geometry/host_calls.h"
#include "geometry/image_view.h"
#include "vekimage/geometry.h"

namespace vek::geo {
namespace {

// Output pixel (row i, column j) of an output Y rows high is the point (j, Y - i, 0); the matrix
// takes it to the input, whose row H - round(y') counts from the top.
class Mapping {
public:
    Mapping(const double *matrix, ImageSize input, int32_t outputRows)
        : matrix_(matrix), width_(input.x), height_(input.y), rows_(outputRows) {}

    bool inputPixel(int32_t i, int32_t j, int32_t &row, int32_t &column) const {
        const double point[3] = {double(j), double(rows_) - double(i), 0.0};
        double to[3];
        hostTransform(matrix_, point, to);
        // Not a number, infinite or far outside: not a pixel of the input, and nothing the host's
        // rounding has to take.
        if (!(std::fabs(to[0]) < limit) || !(std::fabs(to[1]) < limit)) return false;
        const int64_t x = hostRound(to[0]), y = height_ - hostRound(to[1]);
        if (x < 0 || x >= width_ || y < 0 || y >= height_) return false;
        column = int32_t(x);
        row = int32_t(y);
        return true;
    }

private:
    static constexpr double limit = 0x1p40;
    const double *matrix_;
    int64_t width_, height_;
    int32_t rows_;
};

template <class Source, class Layout>
int warpRows(Source &source, const Layout &inputLayout, RowWriter &out, ImageSize size, const Mapping &mapping,
             uint32_t background, int32_t &rowsMade, const StopPoll &poll) {
    const Layout layout = inputLayout.forWidth(size_t(size.x));
    for (int32_t i = 0; i < size.y; ++i) {
        if (poll.progress(size.y, i)) return IMAGE_ERR_ABORTED;
        unsigned char *dst = out.row(i);
        for (int32_t j = 0; j < size.x; ++j) {
            int32_t r, c;
            layout.set(dst, size_t(j), mapping.inputPixel(i, j, r, c) ? source.at(r, c) : background);
        }
        if (int status = out.commit(i)) return status;
        rowsMade = i + 1;
    }
    return 0;
}

uint32_t backgroundPixel(int format, const unsigned char *background) {
    if (!background) return 0;
    if (format == IMAGEFORMAT_BITMAP || format == IMAGEFORMAT_RLEBITMAP) return background[0] ? 1 : 0;
    if (format == IMAGEFORMAT_RGB) return uint32_t(background[0]) | uint32_t(background[1]) << 8 | uint32_t(background[2]) << 16;
    return background[0];
}

int warp(void **image, const ImageSize *outputSize, const void *input, const ImageSize *inputSize, int format,
         const double *transform, const unsigned char *background, int stop) {
    const bool handled = format == IMAGEFORMAT_BITMAP || format == IMAGEFORMAT_RLEBITMAP ||
                         format == IMAGEFORMAT_BYTEMAP || format == IMAGEFORMAT_GREYSCALE ||
                         format == IMAGEFORMAT_RGB || format == IMAGEFORMAT_PACKBYTE;
    if (!image || !outputSize || !input || !inputSize || !transform || !handled) return IMAGE_ERR_BAD_ARG;
    const ImageSize to = *outputSize, from = *inputSize;
    if (from.x < 0 || from.y < 0 || to.x < 0 || to.y < 0) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    NewImage out = NewImage::allocate(to, format);
    if (!out) return IMAGE_ERR_NO_MEMORY;
    RowWriter writer(out.view());
    if (!writer) return IMAGE_ERR_NO_MEMORY;
    const Mapping mapping(transform, from, to.y);
    const uint32_t fill = backgroundPixel(format, background);
    const StopPoll poll(stop);
    int32_t rowsMade = 0;
    const int status = withRows(ImageView{const_cast<void *>(input), from, format}, [&](const auto &rows, const auto &layout) {
        if constexpr (std::remove_cvref_t<decltype(rows)>::coded) {
            SampledRows sampled(rows, from);
            if (!sampled) return IMAGE_ERR_NO_MEMORY;
            return warpRows(sampled, layout, writer, to, mapping, fill, rowsMade, poll);
        } else {
            return warpRows(rows, layout, writer, to, mapping, fill, rowsMade, poll);
        }
    });
    if (status == IMAGE_ERR_ABORTED) {
        // The rows made so far go to the caller; the rest are 0 rather than what the allocator
        // left there (coded rows not made are null).
        if (!isRowPointerFormat(format)) {
            const size_t rowBytes = plainRowBytes(format, to.x);
            std::memset(out.view().bytes() + size_t(rowsMade) * rowBytes, 0, size_t(to.y - rowsMade) * rowBytes);
        }
        *image = out.release();
    } else if (status == 0) {
        *image = out.release();
    }
    return status;
}

}  // namespace
}  // namespace vek::geo

extern "C" VEK_EXPORT int vekImage_warp(void **image, const ImageSize *outputSize, const void *input,
                                        const ImageSize *inputSize, int format, const double *transform,
                                        const unsigned char *background, int stop) {
    return vek::guarded(
        [&] { return vek::geo::warp(image, outputSize, input, inputSize, format, transform, background, stop); });
}

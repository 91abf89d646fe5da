// Rectangles of an input sampled at the nearest pixel into an output of the caller's size. One
// stepping routine, a digital differential analyser with 12 fractional bits, gives the input
// column of every output column and the input row of every output row for every format, so a
// bitmap and a byte map of the same picture sample the same pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/guard.h"
#include "geometry/host_calls.h"
#include "geometry/image_view.h"
#include "vekimage/geometry.h"

namespace vek::geo {
namespace {

// Input positions of `count` output samples whose first samples `from` and whose last samples
// `to`, on an input axis of `length` samples. Positions outside the input take its nearest edge,
// so that no sample is read outside it.
class Stepper {
public:
    // Sets up the position of the first sample and the error term that next() updates. For `to` >=
    // `from`, sample k lies at from + k * (to - from) / (count - 1), cut down to a whole pixel
    // rather than rounded. Five samples from 0 to 2 give 0, 0, 1, 1, 2. `length` must be at least
    // 1, or position() would clamp to an empty range; extract() returns before building a Stepper
    // on an empty axis.
    Stepper(int32_t count, double from, double to, int32_t length) : last_(length - 1) {
        // Far-off coordinates only need to stay far off; bounded, every value fits 64 bits.
        from = bounded(from);
        to = bounded(to);
        // The cast drops the fraction of `from`, which error_ takes up below.
        position_ = int64_t(from);
        // 4096 is 1 shifted by the 12 fractional bits. Both ends lie within 2^31 of zero, so the
        // extent is at most 2^44.
        inExtent_ = hostRound((to - from) * 4096.0);
        // There is one step fewer than there are samples. For a single sample this is 0, and
        // next() would divide by it, so next() must not be called then.
        outExtent_ = int64_t(std::max(count - 1, 0)) * 4096;
        // In units of outExtent_ this is the fraction plus one step minus 1, so it is 0 or more
        // just when the next sample reaches another pixel. Three samples from 0.5 to 2.5 start
        // with 4096 + 8192 - 8192 = 4096, and the first next() moves from 0 to 1.
        error_ = int64_t(std::fmod(from, 1.0) * double(outExtent_)) + inExtent_ - outExtent_;
    }
    // The clamp acts on the result and leaves position_ alone, so a rectangle that starts left of
    // or above the input still enters it at the right sample.
    int32_t position() const { return int32_t(std::clamp<int64_t>(position_, 0, last_)); }
    // To the next output sample (there is one).
    void next() {
        // A negative error means that the next sample falls in the same pixel, which is how
        // enlarging repeats pixels.
        if (error_ >= 0) {
            // The quotient counts the whole pixels beyond the first when one step spans several.
            // Three samples from 0 to 4 have error_ 8192 and outExtent_ 8192, so moves is 2 and
            // the positions are 0, 2, 4.
            const int64_t moves = error_ / outExtent_ + 1;
            position_ += moves;
            error_ -= moves * outExtent_;
        }
        // Added whether or not the position moved: it prepares the test for the sample after this
        // one.
        error_ += inExtent_;
    }

private:
    static double bounded(double v) {
        constexpr double limit = 0x1p31;
        // The order of the comparisons matters: a NaN fails the first one and so takes the last
        // branch, which keeps the casts to int64_t defined.
        return v >= -limit ? (v <= limit ? v : limit) : -limit;  // NaN gives -limit
    }
    int64_t last_, position_, inExtent_, outExtent_, error_;
};

struct Same {
    uint32_t operator()(uint32_t v) const { return v; }
};
// A null table passes values through unchanged. Otherwise the table needs 256 entries, since the
// mask lets any index from 0 to 255 through.
struct ByteTable {
    const unsigned char *table;
    uint32_t operator()(uint32_t v) const { return table ? table[v & 0xFF] : v; }
};
// Any non-zero input pixel takes `one`, so the source need not deliver exactly 1.
struct TwoValues {
    uint32_t one, zero;
    uint32_t operator()(uint32_t v) const { return v ? one : zero; }
};

// Output row k samples input row rows(k) at the columns columns(0 .. X - 1); an output row whose
// input row is the previous one's is a copy of it. skipFailedRows leaves a row that cannot be
// allocated null and goes on.
template <class Rows, class Layout, class Map>
int extract(const Rows &rows, ImageSize in, const ImageView &output, const Layout &layout, const double *rectangle,
            Map map, bool skipFailedRows = false) {
    const ImageSize out = output.size;
    // An empty input or output is a success without any row made. This also keeps Stepper's length
    // at 1 or more.
    if (out.x <= 0 || out.y <= 0 || in.x <= 0 || in.y <= 0) return 0;
    RowWriter writer(output);
    if (!writer) return IMAGE_ERR_NO_MEMORY;
    // The rectangle holds the first and last sample positions, both included, hence the - 1. Nine
    // input columns reduced to five outputs run from 0 to 8 and sample 0, 2, 4, 6, 8.
    const double whole[4] = {0, 0, double(in.x - 1), double(in.y - 1)};
    const double *r = rectangle ? rectangle : whole;
    // Kept as a pristine start: each sampled row steps its own copy, so all rows use the same
    // columns.
    const Stepper firstColumn(out.x, r[0], r[2], in.x);
    Stepper rowStep(out.y, r[1], r[3], in.y);
    // position() is never negative, so -1 makes the first row a sampled one and repeat() is not
    // asked for a row before row 0.
    int32_t previous = -1;
    for (int32_t o = 0; o < out.y; ++o) {
        const int32_t inputRow = rowStep.position();
        int status;
        // Input rows never go backwards, so equal ones are neighbours and comparing with the last
        // is enough. Two input rows enlarged to four give 0, 0, 0, 1: output rows 1 and 2 are
        // repeats.
        if (inputRow == previous) {
            status = writer.repeat(o, o - 1);
        } else {
            auto src = rows.row(inputRow);
            unsigned char *dst = writer.row(o);
            Stepper column = firstColumn;
            for (int32_t k = 0; k < out.x; ++k) {
                layout.set(dst, size_t(k), map(src.at(column.position())));
                // No step after the last sample: with one output column outExtent_ is 0 and next()
                // could divide by zero. The row step below is held back for the same reason.
                if (k + 1 < out.x) column.next();
            }
            status = writer.commit(o);
        }
        if (status && !skipFailedRows) return status;
        previous = inputRow;
        if (o + 1 < out.y) rowStep.next();
    }
    return 0;
}

template <class Layout>
PlainRows<Layout> plainRows(const void *image, int format, int32_t width, Layout layout = {}) {
    // The row stride follows from the format and the full input width, not from the width of the
    // rectangle.
    return {static_cast<const uint8_t *>(image), plainRowBytes(format, width), layout};
}

// The row pointers of a coded output are all written: null until their row is made.
void clearRows(void *rows, const ImageSize &size) {
    if (rows && size.y > 0) std::memset(rows, 0, size_t(size.y) * sizeof(void *));
}

ImageView outputView(void *output, const ImageSize *size, int format) { return {output, *size, format}; }

int bitmapToBitmap(unsigned char *output, const ImageSize *outSize, const unsigned char *input, const ImageSize *inSize,
                   const double *rectangle) {
    // Input and output rows have strides of their own, each from its own width, although both hold
    // bits.
    return extract(plainRows<BitLayout>(input, IMAGEFORMAT_BITMAP, inSize->x), *inSize,
                   outputView(output, outSize, IMAGEFORMAT_BITMAP), BitLayout{}, rectangle, Same{});
}

int byteMapToByteMap(unsigned char *output, const ImageSize *outSize, const unsigned char *input,
                     const ImageSize *inSize, const double *rectangle, const unsigned char *table) {
    return extract(plainRows<ByteLayout>(input, IMAGEFORMAT_BYTEMAP, inSize->x), *inSize,
                   outputView(output, outSize, IMAGEFORMAT_BYTEMAP), ByteLayout{}, rectangle, ByteTable{table});
}

int rgbToRgb(unsigned char *output, const ImageSize *outSize, const unsigned char *input, const ImageSize *inSize,
             const double *rectangle) {
    // A planar layout depends on the row width, so input and output each need one built from their
    // own width; sharing one would misplace the colour planes when the widths differ.
    return extract(plainRows(input, IMAGEFORMAT_RGB, inSize->x, PlanarLayout{size_t(inSize->x)}), *inSize,
                   outputView(output, outSize, IMAGEFORMAT_RGB), PlanarLayout{size_t(outSize->x)}, rectangle, Same{});
}

int packByteToPackByte(unsigned char **output, const ImageSize *outSize, unsigned char *const *input,
                       const ImageSize *inSize, const double *rectangle, const unsigned char *table) {
    // Done before extract(), which can return early: with an empty input the row pointers are then
    // null instead of whatever the caller's array held.
    clearRows(output, *outSize);
    return extract(PackByteRows{input, inSize->x}, *inSize, outputView(output, outSize, IMAGEFORMAT_PACKBYTE),
                   ByteLayout{}, rectangle, ByteTable{table});
}

int runLengthToRunLength(void *output, const ImageSize *outSize, const void *input, const ImageSize *inSize,
                         const double *rectangle) {
    // The final `true` below covers single rows only. If the RowWriter cannot be set up, extract()
    // still returns IMAGE_ERR_NO_MEMORY, with the pointers left null by this call.
    clearRows(output, *outSize);
    // There is no status to report a row that cannot be made: it stays null, an absent row.
    return extract(RunLengthRows{static_cast<unsigned char *const *>(input), inSize->x}, *inSize,
                   outputView(output, outSize, IMAGEFORMAT_RLEBITMAP), BitLayout{}, rectangle, Same{}, true);
}

int bilevelToByteMap(unsigned char *output, const ImageSize *outSize, const void *input, const ImageSize *inSize,
                     const double *rectangle, int one, int zero, bool runLength) {
    // The output is one plain block of bytes, so there are no row pointers to clear first.
    const ImageView out = outputView(output, outSize, IMAGEFORMAT_BYTEMAP);
    const TwoValues values{uint32_t(one), uint32_t(zero)};
    // The flag decides how `input` is read: as an array of row pointers or as one block of packed
    // bits. It must match the data, or pixel bits would be taken for addresses.
    if (runLength)
        return extract(RunLengthRows{static_cast<unsigned char *const *>(input), inSize->x}, *inSize, out, ByteLayout{},
                       rectangle, values);
    return extract(plainRows<BitLayout>(input, IMAGEFORMAT_BITMAP, inSize->x), *inSize, out, ByteLayout{}, rectangle,
                   values);
}

int packByteToByteMap(unsigned char *output, const ImageSize *outSize, unsigned char *const *input,
                      const ImageSize *inSize, const double *rectangle, const unsigned char *table) {
    return extract(PackByteRows{input, inSize->x}, *inSize, outputView(output, outSize, IMAGEFORMAT_BYTEMAP),
                   ByteLayout{}, rectangle, ByteTable{table});
}

bool usable(const void *output, const ImageSize *outSize, const void *input, const ImageSize *inSize) {
    // Only the pointers are tested here. The size values are left to extract(), and a null
    // rectangle or table is legal: the whole input, and values unchanged.
    return output && outSize && input && inSize;
}

}  // namespace
}  // namespace vek::geo

extern "C" {

using namespace vek::geo;

// The format decides what `output` and `input` point to: arrays of row pointers for
// IMAGEFORMAT_RLEBITMAP and IMAGEFORMAT_PACKBYTE, one block of pixels for the others. No status
// comes back, so bad arguments, an unhandled format and a failed extraction are all silent.
VEK_EXPORT void vekImage_extractSubImage(void *output, const ImageSize *outputSize, const void *input,
                                         const ImageSize *inputSize, const double *rectangle, int format) {
    if (!usable(output, outputSize, input, inputSize)) return;
    vek::guardedVoid([&] {
        auto *out = static_cast<unsigned char *>(output);
        auto *in = static_cast<const unsigned char *>(input);
        switch (format) {
        case IMAGEFORMAT_BITMAP: bitmapToBitmap(out, outputSize, in, inputSize, rectangle); break;
        case IMAGEFORMAT_RLEBITMAP: runLengthToRunLength(output, outputSize, input, inputSize, rectangle); break;
        case IMAGEFORMAT_BYTEMAP:
        // Greyscale shares the byte map path; the null table copies the values as they are.
        case IMAGEFORMAT_GREYSCALE: byteMapToByteMap(out, outputSize, in, inputSize, rectangle, nullptr); break;
        case IMAGEFORMAT_RGB: rgbToRgb(out, outputSize, in, inputSize, rectangle); break;
        case IMAGEFORMAT_PACKBYTE:
            packByteToPackByte(static_cast<unsigned char **>(output), outputSize,
                               static_cast<unsigned char *const *>(input), inputSize, rectangle, nullptr);
            break;
        default: break;
        }
    });
}

VEK_EXPORT int vekImage_extractBitMapSubImage(unsigned char *output, const ImageSize *outputSize,
                                              const unsigned char *input, const ImageSize *inputSize,
                                              const double *rectangle) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return bitmapToBitmap(output, outputSize, input, inputSize, rectangle); });
}

VEK_EXPORT int vekImage_extractByteMapSubImage(unsigned char *output, const ImageSize *outputSize,
                                               const unsigned char *input, const ImageSize *inputSize,
                                               const double *rectangle, const unsigned char *table) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return byteMapToByteMap(output, outputSize, input, inputSize, rectangle, table); });
}

VEK_EXPORT int vekImage_extractRGBSubImage(unsigned char *output, const ImageSize *outputSize,
                                           const unsigned char *input, const ImageSize *inputSize,
                                           const double *rectangle) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return rgbToRgb(output, outputSize, input, inputSize, rectangle); });
}

VEK_EXPORT int vekImage_extractPackByteSubImage(unsigned char **output, const ImageSize *outputSize,
                                                unsigned char *const *input, const ImageSize *inputSize,
                                                const double *rectangle, const unsigned char *table) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return packByteToPackByte(output, outputSize, input, inputSize, rectangle, table); });
}

VEK_EXPORT int vekImage_subByteMapFromBitMap(unsigned char *output, const ImageSize *outputSize, const void *input,
                                             const ImageSize *inputSize, const double *rectangle, int oneValue,
                                             int zeroValue, int runLength) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] {
        // Any non-zero runLength selects the row-pointer reading of `input`.
        return bilevelToByteMap(output, outputSize, input, inputSize, rectangle, oneValue, zeroValue, runLength != 0);
    });
}

VEK_EXPORT int vekImage_subByteMapFromRLEBitMap(unsigned char *output, const ImageSize *outputSize,
                                                unsigned short *const *input, const ImageSize *inputSize,
                                                const double *rectangle, int oneValue, int zeroValue) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] {
        // The rows go through the same untyped path as above, where they are read through unsigned
        // char pointers.
        return bilevelToByteMap(output, outputSize, input, inputSize, rectangle, oneValue, zeroValue, true);
    });
}

VEK_EXPORT int vekImage_subByteMapFromPackByte(unsigned char *output, const ImageSize *outputSize,
                                               unsigned char *const *input, const ImageSize *inputSize,
                                               const double *rectangle, const unsigned char *table) {
    if (!usable(output, outputSize, input, inputSize)) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return packByteToByteMap(output, outputSize, input, inputSize, rectangle, table); });
}

}  // extern "C"

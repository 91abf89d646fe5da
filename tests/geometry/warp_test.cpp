/*
 * Warps small pictures with vekImage_warp and compares the results with pictures worked out
 * directly from row and column indices, which checks the matrix arithmetic against a separate
 * rule. The helpers fix one matrix layout and one background, and warpInto makes the call and
 * wraps the image it returns. Further tests replace the host's conversions, remove a row, stop the
 * warp early or make allocations fail, and then check what the image pointer holds.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "tests/geometry/geometry_fixture.h"

using namespace vek::test;
using namespace vek::test::geometry;

namespace {

constexpr int warpFormats[] = {IMAGEFORMAT_BITMAP, IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_BYTEMAP,
                               IMAGEFORMAT_GREYSCALE, IMAGEFORMAT_RGB, IMAGEFORMAT_PACKBYTE};

// The standalone host's matrix: three rows of four, (x', y', z') = M (x, y, z, 1).
using Matrix = std::array<double, 12>;
// x' = a x + b y + c and y' = d x + e y + f, while z passes through unchanged. For example,
// affine(2, 0, -3, 0, 1, 0) sends the point (4, 5) to (5, 5).
Matrix affine(double a, double b, double c, double d, double e, double f) { return {a, b, 0, c, d, e, 0, f, 0, 0, 1, 0}; }
const Matrix identity = affine(1, 0, 0, 0, 1, 0);

// The background of each format as a pixel, and the bytes that ask for it.
const unsigned char backgroundBytes[3] = {0xC5, 0x37, 0x91};
// One-byte formats use the first byte only, RGB uses all three with the first one lowest, and in a
// bilevel image the nonzero 0xC5 becomes 1.
uint32_t backgroundOf(int format) {
    if (isBilevel(format)) return 1;
    return format == IMAGEFORMAT_RGB ? 0x9137C5 : 0xC5;
}

// An aborted warp still hands over an image, so it is wrapped like a finished one; any other
// failure must set the pointer to null. Starting from the dummy value 1 makes a pointer that was
// left alone fail that check.
int warpInto(Image &out, const Image &in, ImageSize size, const Matrix &m, int stop = 0) {
    void *image = reinterpret_cast<void *>(1);
    const int status = vekImage_warp(&image, &size, in.get(), &in.size(), in.format(), m.data(), backgroundBytes, stop);
    if (status == 0 || status == IMAGE_ERR_ABORTED) out = Image(image, size, in.format());
    else EXPECT_EQ(image, nullptr);
    return status;
}

}  // namespace

TEST(Warp, MapsOutputPixelsToInputPixelsInEveryFormat) {
    // Output (row i, column j) is the point (j, Y - i); the input pixel is column round(x'),
    // row H - round(y').
    const ImageSize in{10, 7};
    struct Case {
        const char *name;
        ImageSize size;
        Matrix m;
        // Must not use the matrix, or the test would check the warp against itself; a row or
        // column outside the input stands for background. In the case "twice as wide, shifted",
        // output columns 0 and 1 give -3 and -1, so they are background, and columns 2 to 5 read
        // input columns 1, 3, 5 and 7.
        std::function<std::pair<int32_t, int32_t>(int32_t, int32_t)> from;  // output (i, j) -> input (r, c)
    };
    const Case cases[] = {
        {"identity", in, identity, [](int32_t i, int32_t j) { return std::pair{i, j}; }},
        // Output row 0 samples input row -1: background; row i is input row i - 1.
        {"one row taller", {10, 8}, identity, [](int32_t i, int32_t j) { return std::pair{i - 1, j}; }},
        {"all outside", in, affine(1, 0, 1000, 0, 1, 0), [](int32_t, int32_t) { return std::pair{-1, -1}; }},
        {"twice as wide, shifted", {6, 7}, affine(2, 0, -3, 0, 1, 0), [](int32_t i, int32_t j) { return std::pair{i, 2 * j - 3}; }},
        // x' = W - 1 - x walks every input row from right to left.
        {"mirrored", in, affine(-1, 0, 9, 0, 1, 0), [](int32_t i, int32_t j) { return std::pair{i, 9 - j}; }},
        // A quarter turn: x' = y - 1, y' = H - x, so input (j, Y - 1 - i).
        {"quarter turn", {7, 10}, affine(0, 1, -1, -1, 0, 7), [](int32_t i, int32_t j) { return std::pair{j, 9 - i}; }},
        // Rounding in 32 bits would wrap 2^32 + 3 to column 3.
        {"beyond 32 bits", in, affine(1, 0, 4294967296.0, 0, 1, 0), [](int32_t, int32_t) { return std::pair{-1, -1}; }},
        // Column 0 maps to 0 * 1e300 = 0, every other column far outside.
        {"far outside", in, affine(1e300, 0, 0, 0, 1, 0), [](int32_t i, int32_t j) { return std::pair{j == 0 ? i : -1, 0}; }},
    };
    for (int format : warpFormats) {
        const Picture p = randomPicture(in, format, 70, 3);
        const Image input(p, format);
        const Bytes before = input.bytes();
        for (const Case &c : cases) {
            SCOPED_TRACE(formatName(format) + " " + c.name);
            // Declared before out, so it is destroyed after out; in the other order the image
            // would still be held when the check ends.
            LeakCheck leaks;
            const Picture expected = makePicture(c.size, format, [&](int32_t i, int32_t j) {
                auto [r, col] = c.from(i, j);
                return r >= 0 && r < in.y && col >= 0 && col < in.x ? p.at(r, col) : backgroundOf(format);
            });
            Image out;
            ASSERT_EQ(warpInto(out, input, c.size, c.m), 0);
            EXPECT_EQ(out.picture(), expected);
            EXPECT_TRUE(paddingClear(out.get(), out.size(), format));
        }
        EXPECT_EQ(input.bytes(), before);
    }
}

// The output is two columns wider than the input, so columns 9 and 10 must come out as 0. The
// library is called directly because warpInto passes the nonzero backgroundBytes.
TEST(Warp, ABitmapOnBackgroundZeroKeepsItsOnes) {
    const Picture p = randomPicture({9, 4}, IMAGEFORMAT_BITMAP, 71);
    const Image input(p, IMAGEFORMAT_BITMAP);
    ImageSize size{11, 4};
    const unsigned char zero = 0;
    void *image = nullptr;
    ASSERT_EQ(vekImage_warp(&image, &size, input.get(), &input.size(), IMAGEFORMAT_BITMAP, identity.data(), &zero, 0), 0);
    const Image out(image, size, IMAGEFORMAT_BITMAP);
    EXPECT_EQ(out.picture(), makePicture(size, IMAGEFORMAT_BITMAP, [&](int32_t r, int32_t c) { return c < 9 ? p.at(r, c) : 0u; }));
}

TEST(Warp, PointsThatAreNotNumbersAreOutside) {
    // A host whose transformation gives NaN or infinities for some columns; the library must
    // not ask the host to round them.
    struct Host : ForwardingConversions {
        int rounded = 0;
        void transformPoint(double o[3], const double m[12], const double i[3]) override {
            base().transformPoint(o, m, i);
            const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
            // Of every four columns the first three are spoiled, x' in even columns and y' in odd
            // ones: column 1 gets y' = infinity, column 6 gets x' = NaN. One bad coordinate is
            // enough to put the point outside.
            if (int(i[0]) % 4 != 3) o[int(i[0]) % 2] = bad[int(i[0]) % 3];
        }
        long roundDoubleToLong(double v) override {
            EXPECT_TRUE(std::isfinite(v));
            ++rounded;
            return base().roundDoubleToLong(v);
        }
    };
    for (int format : warpFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture p = randomPicture({8, 3}, format, 72);
        const Image input(p, format);
        // It is not passed to the warp: constructing it puts it in place of the host's
        // conversions. A new one for each format starts the count at 0.
        Host host;
        Image out;
        ASSERT_EQ(warpInto(out, input, input.size(), identity), 0);
        EXPECT_EQ(host.rounded, 2 * 2 * 3);  // columns 3 and 7 of three rows, x' and y'
        EXPECT_EQ(out.picture(), makePicture(input.size(), format, [&](int32_t r, int32_t c) {
            return c % 4 == 3 ? p.at(r, c) : backgroundOf(format);
        }));
    }
}

TEST(Warp, AbsentRowsReadAsZeros) {
    for (int format : {IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_PACKBYTE}) {
        SCOPED_TRACE(formatName(format));
        Picture p = randomPicture({300, 4}, format, 73);
        Image input(p, format);
        auto **rows = static_cast<unsigned char **>(input.get());
        // Each row is a block of its own in these formats, so it is freed before its pointer is
        // cleared; otherwise it would leak.
        ruxSystem_vekFree(rows[2]);
        rows[2] = nullptr;
        for (int32_t c = 0; c < 300; ++c) p.at(2, c) = 0;
        Image out;
        ASSERT_EQ(warpInto(out, input, input.size(), affine(-1, 0, 299, 0, 1, 0)), 0);
        EXPECT_EQ(out.picture(), mapped(p, p.size, [](int32_t i, int32_t j) { return std::pair{i, 299 - j}; }));
    }
}

// An allocation failure sets the pointer to null, but a refused format must return before the
// pointer is written at all.
TEST(Warp, RefusesOtherFormatsWithoutTouchingTheImagePointer) {
    const Bytes pixels(64);
    const ImageSize size{4, 4};
    for (int format : {0, IMAGEFORMAT_RGBINTERLEAVED, IMAGEFORMAT_RGBA, 9}) {
        void *image = reinterpret_cast<void *>(1);
        EXPECT_EQ(vekImage_warp(&image, &size, pixels.data(), &size, format, identity.data(), backgroundBytes, 0),
                  IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(image, reinterpret_cast<void *>(1));
    }
}

// The stop function is asked before each row and is given the row total and the row about to be
// made. A stop in call k, counted from 0, therefore leaves rows 0 to k - 1 finished; with k = 0 no
// row is finished, yet an image is still handed over.
TEST(Warp, AStopHandsOverTheRowsMadeSoFar) {
    const ImageSize size{10, 5};
    for (int format : warpFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture p = randomPicture(size, format, 74, 3);
        const Image input(p, format);
        for (int k = 0; k < size.y; ++k) {
            LeakCheck leaks;
            StopFunction stop(k, 3);
            Image out;
            ASSERT_EQ(warpInto(out, input, size, identity, stop.id()), IMAGE_ERR_ABORTED);
            EXPECT_EQ(stop.args()[size_t(k)], (std::vector<int>{5, k}));
            ASSERT_NE(out.get(), nullptr);
            // Rows after the stop are 0, or absent in the coded formats.
            const Picture got = out.picture();
            for (int32_t r = 0; r < size.y; ++r)
                for (int32_t c = 0; c < size.x; ++c) ASSERT_EQ(got.at(r, c), r < k ? p.at(r, c) : 0u) << r;
            if (isCoded(format)) {
                EXPECT_EQ(static_cast<void **>(out.get())[k], nullptr);
            }
        }
    }
}

TEST(Warp, AllocationFailuresAtEveryStepHandNothingAndLeakNothing) {
    for (int format : warpFormats) {
        SCOPED_TRACE(formatName(format));
        const Image input(randomPicture({12, 6}, format, 75, 3), format);
        ImageSize size{9, 8};
        // Output pixel (i, j) reads input pixel (j, 7 - i), so columns 6 to 8 fall below the six
        // input rows and the run meets both copied and background pixels.
        const Matrix turn = affine(0, 1, -1, -1, 0, 6);
        exhaustAllocations([&] {
            void *image = reinterpret_cast<void *>(1);
            const int status =
                vekImage_warp(&image, &size, input.get(), &input.size(), format, turn.data(), backgroundBytes, 0);
            if (status != 0) {
                EXPECT_EQ(image, nullptr);
            }
            vekImage_freeImage(status == 0 ? image : nullptr, &size, format);
            return status;
        });
    }
}

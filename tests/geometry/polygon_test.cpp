/*
 * Tests polygon filling by working out the expected picture from a condition on row and column,
 * then comparing it with the pixels read back from the image. One helper runs the fill and picks
 * the call by format. Besides plain shapes, the tests cover corners that are not finite, absent
 * rows, a stop between rows, memory running out and refused formats. Points are given as x before
 * y, whereas pictures are indexed by row before column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/geometry/geometry_fixture.h"

using namespace vek::test;
using namespace vek::test::geometry;

namespace {

using Points = std::vector<std::pair<double, double>>;

// Interleaved RGB and RGBA are left out because the map call refuses them; planar RGB is refused
// there too but has a call of its own, which paint selects.
constexpr int polygonFormats[] = {IMAGEFORMAT_BITMAP, IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_BYTEMAP,
                                  IMAGEFORMAT_GREYSCALE, IMAGEFORMAT_PACKBYTE, IMAGEFORMAT_RGB};

const unsigned char colour[3] = {0x11, 0x22, 0x33};
// The painted value of each format: bit 1, byte 0xAB, or the colour.
uint32_t fillOf(int format) {
    if (isBilevel(format)) return 1;
    return format == IMAGEFORMAT_RGB ? 0x332211 : 0xAB;
}

// Corners are flattened to x0, y0, x1, y1 and so on, while the count passed is of points, not of
// numbers. painted may be null.
int paint(Image &image, const Points &points, bool outside, int *painted, int stop = 0) {
    std::vector<double> xy;
    for (auto [x, y] : points) xy.insert(xy.end(), {x, y});
    if (image.format() == IMAGEFORMAT_RGB)
        return vekImage_setRGBPolygon(static_cast<unsigned char *>(image.get()), painted, &image.size(), xy.data(),
                                      int(points.size()), outside, colour, stop);
    return vekImage_setMapPolygon(image.get(), painted, &image.size(), image.format(), xy.data(), int(points.size()),
                                  outside, 0xAB, stop);
}

// The base picture with the pixels where `inside` holds painted; bilevel bases are all 0 so the
// painted bits show.
Picture painted(const Picture &base, int format, const std::function<bool(int32_t, int32_t)> &inside) {
    return makePicture(base.size, format, [&](int32_t r, int32_t c) { return inside(r, c) ? fillOf(format) : base.at(r, c); });
}

Picture basePicture(ImageSize size, int format, uint32_t seed) {
    if (isBilevel(format)) return makePicture(size, format, [](int32_t, int32_t) { return 0u; });
    // Never the fill value, so that every painted pixel shows.
    return makePicture(size, format, [&](int32_t r, int32_t c) { return uint32_t(r * 7 + c * 3 + seed) % 100; });
}

// The first corner is repeated to close the outline. Rows are judged at their middle, so y from 0
// to 10 takes in 0.5 to 9.5, rows 0 to 9.
const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

}  // namespace

TEST(Polygon, PaintsByTheEvenOddAndSpanRules) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        ImageSize size;
        Points points;
        bool outside;
        std::function<bool(int32_t, int32_t)> inside;
    };
    const Case cases[] = {
        {"square", {20, 20}, square, false, [](int32_t r, int32_t c) { return r < 10 && c < 10; }},
        {"outside the square", {20, 20}, square, true, [](int32_t r, int32_t c) { return r >= 10 || c >= 10; }},
        {"one pixel wide", {10, 10}, {{3, 0}, {4, 0}, {4, 5}, {3, 5}, {3, 0}}, false,
         [](int32_t r, int32_t c) { return c == 3 && r < 5; }},
        {"one pixel high", {10, 10}, {{2, 4}, {8, 4}, {8, 5}, {2, 5}, {2, 4}}, false,
         [](int32_t r, int32_t c) { return r == 4 && c >= 2 && c < 8; }},
        // Apex at the top on the scan line of row 2: both edges leave downwards, no crossing there.
        {"apex at the top", {10, 10}, {{5, 2.5}, {9, 8}, {1, 8}, {5, 2.5}}, false,
         [](int32_t r, int32_t c) {
             if (r < 3 || r > 7) return false;
             const double half = (r + 0.5 - 2.5) * 4 / 5.5;
             // A pixel counts only if its whole width lies between the edges. Row 3 spans 4.27 to
             // 5.73, which holds no whole pixel, so nothing is painted; row 4 spans 3.55 to 6.45
             // and gets columns 4 and 5.
             return c >= std::ceil(5 - half) && c <= std::floor(5 + half) - 1;
         }},
        // A vertex on row 2's scan line between an edge from above and one going below: one
        // crossing at the vertex.
        {"vertex between sides", {10, 6}, {{1, 0}, {8, 0}, {8, 5}, {1, 5}, {3, 2.5}, {1, 0}}, false,
         [](int32_t r, int32_t c) {
             if (r > 4) return false;
             // The left side moves 2 across in 2.5 down, 0.8 a row, then back. In row 2 y is 2.5
             // and left is 3, so columns 3 to 7 are painted; counting the vertex twice would upset
             // the parity there.
             const double y = r + 0.5, left = y <= 2.5 ? 1 + 0.8 * y : 3 - 0.8 * (y - 2.5);
             return c >= std::ceil(left) && c <= 7;
         }},
        {"above the image", {10, 10}, {{0, -9}, {5, -9}, {5, -1}, {0, -9}}, false, [](int32_t, int32_t) { return false; }},
        {"left of the image", {10, 10}, {{-9, 0}, {-1, 0}, {-1, 9}, {-9, 0}}, false, [](int32_t, int32_t) { return false; }},
        {"beyond every edge", {7, 5}, {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}, {-1e300, -1e300}},
         false, [](int32_t, int32_t) { return true; }},
        {"infinite corners", {7, 5}, {{-inf, -inf}, {inf, -inf}, {inf, inf}, {-inf, inf}, {-inf, -inf}}, false,
         [](int32_t, int32_t) { return false; }},
        // Too few points paint nothing, the outside flag included.
        {"one point outside", {6, 4}, {{2, 2}}, true, [](int32_t, int32_t) { return false; }},
        {"no points", {6, 4}, {}, true, [](int32_t, int32_t) { return false; }},
    };
    for (int format : polygonFormats)
        for (const Case &c : cases) {
            SCOPED_TRACE(formatName(format) + ", " + c.name);
            // Declared ahead of the image, so it is destroyed after the image has freed its
            // blocks.
            LeakCheck leaks;
            const Picture base = basePicture(c.size, format, 3);
            Image image(base, format);
            int flag = -1;
            ASSERT_EQ(paint(image, c.points, c.outside, &flag), 0);
            const Picture expected = painted(base, format, c.inside);
            EXPECT_EQ(image.picture(), expected);
            // basePicture avoids the fill value, so the two pictures are equal exactly when no
            // pixel is to be painted.
            EXPECT_EQ(flag, expected == base ? 0 : 1);
        }
}

TEST(Polygon, CornersThatAreNotNumbersPaintSafely) {
    const double nan = std::nan("");
    for (int format : polygonFormats) {
        SCOPED_TRACE(formatName(format));
        Image image(basePicture({9, 9}, format, 4), format);
        int flag = -1;
        // Just the status is tested, as no particular picture is expected for such corners.
        EXPECT_EQ(paint(image, {{nan, 1}, {8, nan}, {8, 8}, {1, 8}, {nan, 1}}, false, &flag), 0);
        EXPECT_EQ(paint(image, {{nan, nan}, {nan, nan}, {nan, nan}}, true, &flag), 0);
    }
}

TEST(Polygon, AbsentRowsArePaintedAsRowsOfZeros) {
    for (int format : {IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_PACKBYTE}) {
        SCOPED_TRACE(formatName(format));
        Picture base = randomPicture({12, 12}, format, 90, 2);
        Image image(base, format);
        // Row 2 crosses the square and row 11 lies below it, so one absent row has to be painted
        // and the other still has to read as zeros.
        for (int r : {2, 11}) {
            ruxSystem_vekFree(static_cast<void **>(image.get())[r]);
            // Cleared so that the image's destructor does not free the row again.
            static_cast<void **>(image.get())[r] = nullptr;
            for (int32_t c = 0; c < 12; ++c) base.at(r, c) = 0;
        }
        ASSERT_EQ(paint(image, square, false, nullptr), 0);
        EXPECT_EQ(image.picture(), painted(base, format, [](int32_t r, int32_t c) { return r < 10 && c < 10; }));
    }
}

TEST(Polygon, AStopLeavesTheRowsPaintedSoFar) {
    for (int format : polygonFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture base = basePicture({12, 12}, format, 5);
        // Rows 2 .. 9 of the polygon are asked about with (8, row - 2).
        const Points rectangle = {{1, 2}, {11, 2}, {11, 10}, {1, 10}, {1, 2}};
        // k is the number of rows let through: with k = 3 the question about row 5 stops the fill,
        // rows 2 to 4 are painted and the flag is 1. With k = 0 the stop comes before any
        // painting, so the flag is 0.
        for (int k = 0; k < 8; ++k) {
            LeakCheck leaks;
            Image image(base, format);
            StopFunction stop(k);
            int flag = -1;
            EXPECT_EQ(paint(image, rectangle, false, &flag, stop.id()), IMAGE_ERR_ABORTED);
            EXPECT_EQ(stop.args()[size_t(k)], (std::vector<int>{8, k}));
            EXPECT_EQ(flag, k > 0 ? 1 : 0);
            EXPECT_EQ(image.picture(), painted(base, format, [&](int32_t r, int32_t c) { return r >= 2 && r < 2 + k && c >= 1 && c < 11; }));
        }
    }
}

TEST(Polygon, AllocationFailuresPaintWholeRowsOnlyAndLeakNothing) {
    for (int format : polygonFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture base = basePicture({14, 9}, format, 6);
        const auto inside = [](int32_t r, int32_t c) { return r < 9 && c < 10; };
        const Picture done = painted(base, format, inside);
        sweepAllocations(
            base, format, [&](Image &image) { return paint(image, square, false, nullptr); },
            [&](const Image &image, long limit) {
                // A coded row that cannot be made ends the fill: the rows before it are painted,
                // it and the rest are as they were.
                const Picture got = image.picture();
                // Each coded row is expected to take one allocation after three that yield no row,
                // so limit 5 leaves rows 0 and 1 painted. Plain formats must show no change at all
                // after a failure.
                const int32_t made = isCoded(format) ? std::max<int32_t>(0, int32_t(limit) - 3) : 0;
                for (int32_t r = 0; r < 9; ++r)
                    for (int32_t c = 0; c < 14; ++c)
                        ASSERT_EQ(got.at(r, c), (r < made ? done : base).at(r, c)) << "limit " << limit << " row " << r;
            });
    }
}

TEST(Polygon, OtherFormatsAreRefused) {
    Bytes pixels(300);
    const ImageSize size{10, 10};
    const double xy[] = {0, 0, 5, 0, 5, 5, 0, 0};
    // 0 and 9 lie on either side of the valid numbers. A refused call must still set the flag to 0
    // and leave the pixels alone.
    for (int format : {0, IMAGEFORMAT_RGB, IMAGEFORMAT_RGBINTERLEAVED, IMAGEFORMAT_RGBA, 9}) {
        int flag = -1;
        EXPECT_EQ(vekImage_setMapPolygon(pixels.data(), &flag, &size, format, xy, 4, 0, 1, 0), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(pixels, Bytes(300, 0));
}

/*
 * Checks imageRUX_resize on row-planar RGB pictures, where each row holds its first plane, then
 * its second, then its third. Most tests go through one helper that copies the library's output
 * into a byte vector, releases it and hands back status and bytes together, so a stopped resize
 * can still be examined. Expected pixels are worked out by hand or recomputed in the test with
 * integer arithmetic.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

struct Resized {
    int status;
    Bytes rgb;  // row-planar
};

Resized resize(const Bytes &planar, ImageSize from, ImageSize to, int stop = 0) {
    // The pointer starts as a non-null junk value, so the code below relies on the call setting it
    // on success and failure alike.
    unsigned char *out = reinterpret_cast<unsigned char *>(1);
    Resized r;
    r.status = imageRUX_resize(&out, &to, planar.data(), &from, stop);
    if (out) {
        r.rgb.assign(out, out + size_t(to.x) * size_t(to.y) * 3);
        ruxSystem_vekFree(out);
    }
    return r;
}

// A picture where every plane differs: sample (plane p, x, y).
Bytes picture(int w, int h) {
    Bytes b(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < w; ++x) b[size_t(y) * 3 * w + size_t(p) * w + x] = uint8_t(x * 37 + y * 11 + p * 71);
    return b;
}

}  // namespace

TEST(Resize, TwoPixelsToFour) {
    // Pixels A = (10, 200, 0) and B = (251, 0, 3).
    const Bytes in = {10, 251, 200, 0, 0, 3};
    auto r = resize(in, {2, 1}, {4, 1});
    ASSERT_EQ(r.status, 0);
    // Fractions are cut off, not rounded: the first plane gives (3 * 10 + 251) / 4 = 70.25, stored
    // as 70, and (10 + 251) / 2 = 130.5, stored as 130.
    EXPECT_EQ(r.rgb, (Bytes{10, 70, 130, 251, 200, 150, 100, 0, 0, 0, 1, 3}));
}

TEST(Resize, FourByFourToTwoByTwoAveragesBlocks) {
    LeakCheck leaks;
    const Bytes in = picture(4, 4);
    auto r = resize(in, {4, 4}, {2, 2});
    ASSERT_EQ(r.status, 0);
    for (int y = 0; y < 2; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < 2; ++x) {
                auto at = [&](int sx, int sy) { return int(in[size_t(sy) * 12 + size_t(p) * 4 + sx]); };
                const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                EXPECT_EQ(r.rgb[size_t(y) * 6 + size_t(p) * 2 + x], sum / 4) << x << "," << y << " plane " << p;
            }
}

TEST(Resize, EnlargingBothAxes) {
    // Columns and rows both go s0, (3 s0 + s1) / 4, (s0 + s1) / 2, s1; a 2 x 2 picture of one
    // plane value v(x, y) = 0, 100 / 200, 40 becomes the bilinear blend in fixed point.
    Bytes in(12);
    const int v[2][2] = {{0, 100}, {200, 40}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) in[size_t(y) * 6 + x] = uint8_t(v[y][x]);
    auto r = resize(in, {2, 2}, {4, 4});
    ASSERT_EQ(r.status, 0);
    const int w[4][2] = {{512, 0}, {384, 128}, {256, 256}, {0, 512}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int top = v[0][0] * w[x][0] + v[0][1] * w[x][1], bottom = v[1][0] * w[x][0] + v[1][1] * w[x][1];
            // Each weight pair sums to 512, so the two passes scale by 2^18 and the shift removes
            // that. At x = 1, y = 1: top is 12800, bottom 81920, and (12800 * 384 + 81920 * 128)
            // >> 18 is 58.
            EXPECT_EQ(r.rgb[size_t(y) * 12 + x], (top * w[y][0] + bottom * w[y][1]) >> 18) << x << "," << y;
        }
}

TEST(Resize, SameSizeIsAnExactCopy) {
    const Bytes in = picture(7, 5);
    auto r = resize(in, {7, 5}, {7, 5});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.rgb, in);
}

TEST(Resize, OnePixelFillsEverything) {
    auto r = resize({9, 99, 199}, {1, 1}, {3, 4});
    ASSERT_EQ(r.status, 0);
    for (int y = 0; y < 4; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(r.rgb[size_t(y) * 9 + size_t(p) * 3 + x], Bytes({9, 99, 199})[p]);
}

TEST(Resize, AStopAtRowThreeLeavesRowsZeroToTwo) {
    LeakCheck leaks;
    const Bytes in = picture(6, 6);
    StopFunction stop(3, 7);
    auto r = resize(in, {6, 6}, {6, 6}, stop.id());
    EXPECT_EQ(r.status, 7);
    ASSERT_EQ(r.rgb.size(), in.size());
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 3 * 18, r.rgb.begin()));
    // Rows not made are black, not left over from the allocator.
    EXPECT_TRUE(std::all_of(r.rgb.begin() + 3 * 18, r.rgb.end(), [](unsigned char v) { return v == 0; }));
    // Polls count from 0, so stopping at poll 3 means four calls, and the stop value 7 comes back
    // as the status.
    ASSERT_EQ(stop.calls(), 4);
    EXPECT_EQ(stop.args()[3], (std::vector<int>{6, 3}));
}

TEST(Resize, ImpossibleSizesAndFailedAllocationsHandNothing) {
    const Bytes in = picture(2, 2);
    ImageSize from{2, 2};
    // The second size multiplies to 2^60 pixels, which would wrap to 0 in 32-bit arithmetic.
    for (ImageSize to : {ImageSize{-1, 4}, ImageSize{1 << 30, 1 << 30}}) {
        unsigned char *out = reinterpret_cast<unsigned char *>(1);
        EXPECT_EQ(imageRUX_resize(&out, &to, in.data(), &from, 0), IMAGE_ERR_NO_MEMORY);
        EXPECT_EQ(out, nullptr);
    }
    ImageSize to{5, 3};
    exhaustAllocations([&] {
        unsigned char *out = reinterpret_cast<unsigned char *>(1);
        int status = imageRUX_resize(&out, &to, in.data(), &from, 0);
        if (status != 0) {
            EXPECT_EQ(out, nullptr);
        }
        ruxSystem_vekFree(out);
        return status;
    });
}

TEST(Resize, ZeroSizes) {
    const Bytes in = picture(3, 3);
    auto r = resize(in, {3, 3}, {0, 5});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.rgb.empty());
    // A source without pixels gives black.
    auto black = resize(in, {0, 3}, {2, 2});
    EXPECT_EQ(black.status, 0);
    EXPECT_EQ(black.rgb, Bytes(12, 0));
}

TEST(Resize, WhiteStaysWhiteAtEveryReduction) {
    // 1300 -> 1 used to weigh every sample 0 (black), 700 -> 1 weighed each twice (too bright,
    // clamped) and 100 -> 1 lost six levels to the rounded weights.
    for (int width : {1300, 1000, 700, 100}) {
        SCOPED_TRACE(width);
        // Equal samples average to themselves under any weights with the right total, so a total
        // that falls short shows as a value below 255.
        auto r = resize(Bytes(size_t(width) * 3 * 2, 255), {width, 2}, {1, 1});
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.rgb, Bytes(3, 255));
    }
}

/*
 * Checks rotatePicture against ImageMagick's convert for canvas size and sample values, and checks
 * output layouts, threading and failure paths directly. Tests that expect a picture go through the
 * rotate helper, which fills in the settings and returns the owner. The failure test calls
 * rotatePicture itself because it needs the status code. The peer comparisons run convert as a
 * command and read back either a printed size or a written file.
 */
#include <gtest/gtest.h>

#include "geometry/picture_geometry.h"
#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

// The defaults are opaque white and one thread, so a test names just the settings it varies.
PictureOwner rotate(const VekPicture &in, double degrees, VekColor background = {255, 255, 255, 255}, int threads = 1) {
    return madeBy([&](PictureOwner &out) {
        return rotatePicture(in, degrees, {.background = background, .threads = threads, .stop = {}}, out);
    });
}

}  // namespace

// The canvas of a turn is ImageMagick's, for sizes and angles of every kind.
TEST(PictureRotate, TheCanvasIsImageMagicks) {
    VEK_REQUIRE_PEER("convert");
    struct Case { int32_t w, h; double degrees; };
    // The mix includes pictures one or two samples thin, negative angles, angles past 90 and
    // fractional ones, since a canvas edge near a whole number is where two roundings can differ
    // by one.
    const Case cases[] = {{100, 50, 30},  {100, 50, 1},   {100, 50, 45},  {100, 50, 89},  {100, 50, 200},
                          {101, 51, -30}, {640, 480, 10}, {7, 3, 60},     {1, 1, 30},     {333, 17, 120},
                          {160, 66, 21.71}, {177, 190, 13.65}, {2, 54, 24.57}, {43, 43, -18.92}, {1, 276, 88},
                          {235, 15, 57},  {64, 98, 3.93}, {19, 36, 10.59}, {300, 2, 135}, {5, 5, 315}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " + std::to_string(c.degrees));
        std::string size;
        // The info: target prints the size and writes no picture. std::to_string gives six
        // decimals, so 21.71 reaches convert as 21.710000 and loses nothing.
        ASSERT_EQ(run("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) + " xc:red -rotate " +
                          std::to_string(c.degrees) + " -format '%w %h' info:",
                      &size),
                  0);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2);
        PictureOwner in = samplePicture(VEK_LAYOUT_GREY, c.w, c.h, 4);
        PictureOwner out = rotate(*in, c.degrees);
        EXPECT_EQ(out->width, w);
        EXPECT_EQ(out->height, h);
    }
}

// A photo turned by 30 degrees is within two levels of ImageMagick's turn on average.
TEST(PictureRotate, ThirtyDegreesIsWithinTwoLevelsOfImageMagick) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 240, 160);
    writeNetpbm(*in, dir.path("in.ppm"));
    for (double degrees : {30.0, -30.0, 100.0}) {
        SCOPED_TRACE(degrees);
        // White matches the helper's default background. The corners count in the mean too, so
        // another colour here would raise the difference without any fault in the turn.
        ASSERT_EQ(run("convert " + dir.path("in.ppm") + " -background white -rotate " + std::to_string(degrees) + " " +
                      dir.path("out.ppm")),
                  0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(dir.path("out.ppm"), peer));
        PictureOwner out = rotate(*in, degrees);
        // Sizes are settled first because the mean compares samples position by position.
        ASSERT_EQ(out->width, peer.width);
        ASSERT_EQ(out->height, peer.height);
        const double difference = meanAbsoluteDifference(samplesOf(*out), peer.rgb);
        std::printf("%g degrees: mean absolute difference %.3f\n", degrees, difference);
        EXPECT_LE(difference, 2.0);
    }
}

TEST(PictureRotate, CornersTakeTheBackgroundAndAlphaWhenItHasSome) {
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 40, 20, 1);
    PictureOwner red = rotate(*in, 30, {200, 10, 20, 255});
    EXPECT_EQ(red->layout, VEK_LAYOUT_RGB);
    EXPECT_EQ(rgbaAt(*red, 0, 0), (std::array<uint8_t, 4>{200, 10, 20, 255}));
    // A background that is not opaque needs alpha, so the RGB source comes out as RGBA.
    PictureOwner clear = rotate(*in, 30, {0, 0, 0, 0});
    EXPECT_EQ(clear->layout, VEK_LAYOUT_RGBA);
    EXPECT_EQ(rgbaAt(*clear, 0, 0)[3], 0);
    // The turned centre is compared with the source's top left sample, which relies on the source
    // having the same colour at both places.
    const auto centre = rgbaAt(*clear, clear->width / 2, clear->height / 2);
    EXPECT_EQ(centre, rgbaAt(*in, 0, 0));
    // Bilevel and indexed pictures turn as grey and colour.
    EXPECT_EQ(rotate(*samplePicture(VEK_LAYOUT_BILEVEL, 9, 9, 2), 10)->layout, VEK_LAYOUT_GREY);
    // Indexed input gains alpha even with the opaque default background.
    EXPECT_EQ(rotate(*samplePicture(VEK_LAYOUT_INDEXED, 9, 9, 20), 10)->layout, VEK_LAYOUT_RGBA);
    // A quarter turn blends nothing, so the bilevel layout can stay.
    EXPECT_EQ(rotate(*samplePicture(VEK_LAYOUT_BILEVEL, 9, 9, 2), 90)->layout, VEK_LAYOUT_BILEVEL);
}

TEST(PictureRotate, ThreadsGiveTheSameBytes) {
    for (int layout : kLayouts) {
        PictureOwner in = samplePicture(layout, 211, 161, 60, 3);
        for (double degrees : {17.5, 90.0, 251.0}) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " " + std::to_string(degrees));
            // The single-thread result is the reference. The angles include an exact quarter turn,
            // and the background has partial alpha.
            const Bytes one = contentOf(*rotate(*in, degrees, {9, 8, 7, 128}));
            for (int threads : {2, 3, 8}) EXPECT_EQ(contentOf(*rotate(*in, degrees, {9, 8, 7, 128}, threads)), one) << threads;
        }
    }
}

TEST(PictureRotate, FailuresStopsAndBadAnglesLeaveNothing) {
    PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 30, 20);
    exhaustAllocations([&] {
        // A fresh owner for each attempt keeps one attempt's result out of the next.
        PictureOwner out;
        return rotatePicture(*in, 33, {}, out);
    });
    // Declared before the owner below, so it is destroyed after it.
    LeakCheck leaks;
    StopAt stop{2};
    GeometrySettings settings;
    settings.stop = StopPoll(StopAt::call, &stop);
    // One owner serves the three failing calls, so the last check covers them together.
    PictureOwner out;
    EXPECT_EQ(rotatePicture(*in, 33, settings, out), IMAGE_ERR_ABORTED);
    EXPECT_EQ(rotatePicture(*in, std::nan(""), {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(rotatePicture(*in, 1.0 / 0.0, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_FALSE(out);
}

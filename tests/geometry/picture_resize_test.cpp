/*
 * Checks resizePicture across layouts and filters, comparing its output with separate references:
 * vek::resize, reached through libraryResize, for box and linear, a written-out formula for
 * nearest, and libvips and ImageMagick for Lanczos. Other tests rely on properties the result must
 * have, such as a flat colour staying flat. The local resize helper serves the runs that must
 * succeed, while the last test calls resizePicture itself to see its status codes. Thread counts
 * must not alter the bytes, and peak memory is bounded for a great reduction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/picture_geometry.h"
#include "geometry/resize.h"
#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

PictureOwner resize(const VekPicture &in, int32_t w, int32_t h, int filter, int threads = 1) {
    return madeBy([&](PictureOwner &out) { return resizePicture(in, w, h, {.filter = filter, .threads = threads, .stop = {}}, out); });
}

// The plug-in interface's resize of the same pixels (row-planar RGB), as interleaved RGB.
Bytes libraryResize(const VekPicture &in, int32_t w, int32_t h) {
    const Bytes planar = interleavedToPlanar(samplesOf(in), in.width, in.height);
    const ImageSize from{in.width, in.height}, to{w, h};
    unsigned char *image = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // call hands back a buffer in image, which is copied into out before ruxSystem_vekFree
    // releases it.
    EXPECT_EQ(vek::resize(&image, &to, planar.data(), &from, 0), 0);
    Bytes out = planarToInterleaved(Bytes(image, image + size_t(w) * size_t(h) * 3), w, h);
    ruxSystem_vekFree(image);
    return out;
}

// A zone plate: rings whose frequency grows from the centre to the Nyquist limit at the edge.
PictureOwner zonePlate(int32_t side) {
    PictureOwner p;
    EXPECT_EQ(p.create(side, side, VEK_LAYOUT_GREY), 0);
    // The phase k * d * d at distance d from the centre grows by 2 * k * d = pi * d / r per pixel.
    // At d = r, the middle of an edge, that is pi, or half a period per pixel, the finest pattern
    // pixels can hold.
    const double r = side / 2.0, k = 3.14159265358979 / (2 * r);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // The half moves the sample to the pixel's centre, which keeps the rings symmetric:
            // with side 500, columns 249 and 250 lie at -0.5 and 0.5.
            const double dx = x - r + 0.5, dy = y - r + 0.5;
            pixelRow(*p, y)[x] = uint8_t(std::lround(127.5 + 127.5 * std::cos(k * (dx * dx + dy * dy))));
        }
    return p;
}

struct Size { int32_t w, h; };
// Against a 32 x 20 input these include exact reductions (16 x 10, 8 x 5), exact enlargements (64
// x 40, 160 x 100), uneven factors, and sizes that enlarge one side and reduce the other (37 x 11,
// 7 x 29).
const Size kSizes[] = {{16, 10}, {8, 5}, {5, 3}, {1, 1}, {37, 11}, {64, 40}, {7, 29}, {33, 3}, {160, 100}, {161, 99}};

}  // namespace

// Box and linear are the plug-in interface's resize, byte for byte, at every kind of factor.
TEST(PictureResize, BoxAndLinearAreTheLibrarysResampler) {
    PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 32, 20);
    for (int filter : {VEK_FILTER_BOX, VEK_FILTER_LINEAR})
        for (const Size &s : kSizes) {
            SCOPED_TRACE(std::to_string(filter) + ": " + std::to_string(s.w) + "x" + std::to_string(s.h));
            PictureOwner out = resize(*in, s.w, s.h, filter);
            ASSERT_EQ(out->layout, VEK_LAYOUT_RGB);
            EXPECT_EQ(samplesOf(*out), libraryResize(*in, s.w, s.h));
        }
    // A reduction whose 9-bit weights are inexact takes the wide averages.
    PictureOwner wide = photoPicture(VEK_LAYOUT_RGB, 1300, 7);
    EXPECT_EQ(samplesOf(*resize(*wide, 3, 2, VEK_FILTER_BOX)), libraryResize(*wide, 3, 2));
}

// Grey pictures through the resampler are each plane of the same grey in RGB.
TEST(PictureResize, GreyIsResampledLikeEachColourPlane) {
    PictureOwner grey = photoPicture(VEK_LAYOUT_GREY, 30, 17);
    PictureOwner rgb;
    ASSERT_EQ(rgb.create(30, 17, VEK_LAYOUT_RGB), 0);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 30; ++x)
            for (int c = 0; c < 3; ++c) pixelRow(*rgb, y)[3 * x + c] = pixelRow(*grey, y)[x];
    for (const Size &s : kSizes) {
        const Bytes g = samplesOf(*resize(*grey, s.w, s.h, VEK_FILTER_BOX));
        const Bytes c = samplesOf(*resize(*rgb, s.w, s.h, VEK_FILTER_BOX));
        for (size_t i = 0; i < g.size(); ++i) ASSERT_EQ(g[i], c[3 * i]) << i;
    }
}

// Every layout through every filter: a picture of one colour stays that colour (the weights sum
// to one), in the layout each filter gives.
TEST(PictureResize, OneColourStaysOneColourInEveryLayout) {
    for (int layout : kLayouts) {
        PictureOwner in = samplePicture(layout, 23, 13, 1);
        if (layout == VEK_LAYOUT_BILEVEL) std::memset(in->pixels, 0xFF, size_t(in->stride) * 13);
        // Filters other than nearest turn an indexed picture into RGB, which has no place for
        // alpha, yet the comparison below includes alpha; the palette colour must therefore be
        // opaque from the start.
        if (layout == VEK_LAYOUT_INDEXED) in->transparentIndex = -1, in->palette[0].a = 255;
        // A constant alpha below 255 must come back exactly, and the colour with it. Alpha is the
        // last channel: with four channels, pixel 2 has it at 3 * 4 - 1 = 11.
        if (layoutHasAlpha(layout))
            for (int32_t y = 0; y < 13; ++y)
                for (int32_t x = 0; x < 23; ++x) pixelRow(*in, y)[(x + 1) * layoutChannels(layout) - 1] = 200;
        const auto colour = rgbaAt(*in, 0, 0);
        for (int filter : {VEK_FILTER_BOX, VEK_FILTER_LANCZOS3, VEK_FILTER_MITCHELL, VEK_FILTER_NEAREST, VEK_FILTER_DEFAULT})
            for (const Size &s : {Size{5, 3}, Size{60, 31}, Size{23, 40}}) {
                SCOPED_TRACE(std::string(layoutName(layout)) + " filter " + std::to_string(filter) + " " + std::to_string(s.w));
                PictureOwner out = resize(*in, s.w, s.h, filter);
                // Nearest copies pixels and can keep the layout. The others average, and an
                // average of bits is a grey while one of palette indices means nothing, so those
                // two layouts widen.
                const int want = filter == VEK_FILTER_NEAREST ? layout
                                 : layout == VEK_LAYOUT_BILEVEL ? VEK_LAYOUT_GREY
                                 : layout == VEK_LAYOUT_INDEXED ? VEK_LAYOUT_RGB : layout;
                ASSERT_EQ(out->layout, want);
                for (int32_t y = 0; y < s.h; ++y)
                    for (int32_t x = 0; x < s.w; ++x) ASSERT_EQ(rgbaAt(*out, x, y), colour) << x << "," << y;
            }
    }
}

// The centre of output pixel x lies at (x + 0.5) * 19 / s.w in the input; doubling both parts
// keeps it in integers, and the division rounds down. At width 7, x = 0 gives 19 / 14 = 1 and x =
// 6 gives 247 / 14 = 17.
TEST(PictureResize, NearestKeepsTheLayoutAndPicksTheCentredPixel) {
    for (int layout : kLayouts) {
        PictureOwner in = samplePicture(layout, 19, 11, 150, 4, 2);
        for (const Size &s : {Size{7, 4}, Size{40, 23}, Size{19, 1}}) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " " + std::to_string(s.w));
            PictureOwner out = resize(*in, s.w, s.h, VEK_FILTER_NEAREST);
            EXPECT_EQ(out->paletteCount, in->paletteCount);
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x)
                    ASSERT_EQ(rgbaAt(*out, x, y), rgbaAt(*in, (2 * x + 1) * 19 / (2 * s.w), (2 * y + 1) * 11 / (2 * s.h)));
        }
    }
}

// Alpha is resampled premultiplied: the colour of transparent pixels never bleeds into their
// neighbours.
TEST(PictureResize, TransparentColoursDoNotBleed) {
    PictureOwner in;
    ASSERT_EQ(in.create(20, 20, VEK_LAYOUT_RGBA), 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool opaque = (x / 4 + y / 4) % 2 == 0;
            // Opaque blue and fully transparent red squares of 4 x 4. Averaging the raw channels
            // half and half would give a red near 127; weighted by alpha, the red counts for
            // nothing.
            const uint8_t px[4] = {uint8_t(opaque ? 0 : 255), 0, uint8_t(opaque ? 255 : 0), uint8_t(opaque ? 255 : 0)};
            std::memcpy(pixelRow(*in, y) + 4 * x, px, 4);
        }
    for (int filter : {VEK_FILTER_BOX, VEK_FILTER_LANCZOS3, VEK_FILTER_MITCHELL})
        for (const Size &s : {Size{7, 7}, Size{53, 47}}) {
            SCOPED_TRACE(filter);
            PictureOwner out = resize(*in, s.w, s.h, filter);
            int partial = 0;
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x) {
                    const auto px = rgbaAt(*out, x, y);
                    // Dividing by alpha to undo the premultiplying magnifies rounding by 255 /
                    // alpha, some 32 times at alpha 8, so nearly transparent pixels are not
                    // judged.
                    if (px[3] > 8) {
                        EXPECT_LE(px[0], 2) << x << "," << y << " alpha " << int(px[3]);
                    }
                    partial += px[3] > 8 && px[3] < 247;
                }
            // Without blended edges, the limit on red would also pass for a filter that mixes
            // nothing.
            EXPECT_GT(partial, 0);
        }
}

TEST(PictureResize, TheDefaultIsLanczosForReductionsAndMitchellForEnlargements) {
    PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 40, 30);
    EXPECT_EQ(contentOf(*resize(*in, 20, 30, VEK_FILTER_DEFAULT)), contentOf(*resize(*in, 20, 30, VEK_FILTER_LANCZOS3)));
    // One reduced side is enough for Lanczos: the width doubles here, but the height goes from 30
    // to 20.
    EXPECT_EQ(contentOf(*resize(*in, 80, 20, VEK_FILTER_DEFAULT)), contentOf(*resize(*in, 80, 20, VEK_FILTER_LANCZOS3)));
    EXPECT_EQ(contentOf(*resize(*in, 80, 60, VEK_FILTER_DEFAULT)), contentOf(*resize(*in, 80, 60, VEK_FILTER_MITCHELL)));
    // The two filters must differ on this picture, or the equalities above could not tell which
    // one the default took.
    EXPECT_NE(contentOf(*resize(*in, 80, 60, VEK_FILTER_LANCZOS3)), contentOf(*resize(*in, 80, 60, VEK_FILTER_MITCHELL)));
}

// Reductions of a zone plate and a photo by 5 are within a level of libvips' Lanczos 3 and of
// ImageMagick's. libvips is asked for the filter alone (--gap 0): by default it first halves the
// picture by box averages, which on the zone plate alone differs from a Lanczos 3 reduction (ours,
// and ImageMagick's) by 1.8 levels on average.
TEST(PictureResize, LanczosReductionsAreWithinALevelOfLibvipsAndImageMagick) {
    VEK_REQUIRE_PEER("vips");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    struct Case { const char *name; PictureOwner picture; };
    Case cases[] = {{"zone plate", zonePlate(500)}, {"photo", photoPicture(VEK_LAYOUT_RGB, 600, 400)}};
    const std::string peers[] = {"vips resize IN OUT 0.2 --kernel lanczos3 --gap 0",
                                 "convert IN -filter Lanczos -resize 20% OUT"};
    for (Case &c : cases) {
        const bool grey = c.picture->layout == VEK_LAYOUT_GREY;
        const std::string in = dir.path(grey ? "in.pgm" : "in.ppm"), out = dir.path(grey ? "out.pgm" : "out.ppm");
        writeNetpbm(*c.picture, in);
        PictureOwner ours = resize(*c.picture, c.picture->width / 5, c.picture->height / 5, VEK_FILTER_LANCZOS3);
        for (std::string command : peers) {
            SCOPED_TRACE(std::string(c.name) + ": " + command);
            command.replace(command.find("IN"), 2, in);
            command.replace(command.find("OUT"), 3, out);
            ASSERT_EQ(run(command), 0);
            PeerImage peer;
            ASSERT_TRUE(magickDecode(out, peer));
            ASSERT_EQ(ours->width, peer.width);
            ASSERT_EQ(ours->height, peer.height);
            Bytes theirs = peer.rgb;
            if (grey) {
                // The decoded peer image has three bytes per pixel even for grey, while ours has
                // one, so the first of each three is kept.
                theirs.clear();
                for (size_t i = 0; i < peer.rgb.size(); i += 3) theirs.push_back(peer.rgb[i]);
            }
            const double difference = meanAbsoluteDifference(samplesOf(*ours), theirs);
            std::printf("%s, %s: mean absolute difference %.3f\n", c.name, command.substr(0, command.find(' ')).c_str(), difference);
            EXPECT_LE(difference, 1.0);
        }
    }
}

TEST(PictureResize, ThreadsGiveTheSameBytes) {
    for (int layout : kLayouts) {
        PictureOwner in = samplePicture(layout, 419, 331, 120, 8);
        for (int filter : {VEK_FILTER_BOX, VEK_FILTER_LANCZOS3, VEK_FILTER_MITCHELL, VEK_FILTER_NEAREST})
            for (const Size &s : {Size{61, 37}, Size{511, 419}, Size{90, 600}}) {
                SCOPED_TRACE(std::string(layoutName(layout)) + " filter " + std::to_string(filter) + " " + std::to_string(s.w));
                const Bytes one = contentOf(*resize(*in, s.w, s.h, filter));
                for (int threads : {2, 3, 8}) EXPECT_EQ(contentOf(*resize(*in, s.w, s.h, filter, threads)), one) << threads;
            }
    }
}

// A reduction by a thousand reads thousands of source rows for every output row: the rows held
// are the output's width, not the input's.
TEST(PictureResize, GreatReductionsHoldRowsOfTheOutputsWidth) {
    PictureOwner in;
    ASSERT_EQ(in.create(20000, 2000, VEK_LAYOUT_GREY), 0);
    std::memset(in->pixels, 77, size_t(in->stride) * 2000);
    PeakMemory memory;
    PictureOwner out = resize(*in, 20, 2, VEK_FILTER_LANCZOS3);
    // At a factor of 1000, Lanczos 3 reaches 3000 source rows to either side, more than the 2000
    // there are. Held at the input's width they would take 40 million bytes, against a bound of 4
    // MiB; at 20 columns they are 40000 samples.
    EXPECT_LE(memory.peak, size_t(4) << 20);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(pixelRow(*out, y)[x], 77);
}

TEST(PictureResize, FailuresStopsAndBadSizesLeaveNothing) {
    PictureOwner in = photoPicture(VEK_LAYOUT_RGBA, 40, 30);
    ASSERT_EQ(in.setComment("kept"), 0);
    for (int filter : {VEK_FILTER_BOX, VEK_FILTER_LANCZOS3, VEK_FILTER_NEAREST}) {
        SCOPED_TRACE(filter);
        exhaustAllocations([&] {
            GeometrySettings settings;
            settings.filter = filter;
            PictureOwner out;
            return resizePicture(*in, 17, 45, settings, out);
        });
        for (int at : {0, 4}) {
            LeakCheck leaks;
            StopAt stop{at};
            GeometrySettings settings;
            settings.filter = filter;
            settings.stop = StopPoll(StopAt::call, &stop);
            PictureOwner out;
            EXPECT_EQ(resizePicture(*in, 17, 45, settings, out), IMAGE_ERR_ABORTED);
            EXPECT_FALSE(out);
        }
    }
    LeakCheck leaks;
    PictureOwner out;
    GeometrySettings settings;
    EXPECT_EQ(resizePicture(*in, 0, 5, settings, out), IMAGE_ERR_BAD_ARG);
    // The size in the next call is valid, so the filter number alone is the reason for refusal.
    // The last call passes fresh settings to be free of it.
    settings.filter = 9;
    EXPECT_EQ(resizePicture(*in, 5, 5, settings, out), IMAGE_ERR_BAD_ARG);
    // The sides are legal arguments, but at four bytes a pixel they need nearly 2 to the power 64
    // bytes, so this fails for lack of memory and not as a bad argument.
    EXPECT_EQ(resizePicture(*in, INT32_MAX, INT32_MAX, {}, out), IMAGE_ERR_NO_MEMORY);
    EXPECT_FALSE(out);
}

/*
 * Checks turning, mirroring and cropping against two references: sourceOf, which maps an output
 * position back to the input pixel it must show, and ImageMagick run on the same picture through
 * files in a temporary directory. Tests that expect a finished picture can go through the orient
 * helper; those that judge a status code call the functions directly with their own out. Many
 * sizes are odd or not square, so that swapped dimensions or a misplaced bit show up as a wrong
 * pixel.
 */
#include <gtest/gtest.h>

#include "geometry/picture_geometry.h"
#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

// Where output pixel (x, y) comes from, by the definition of each orientation.
std::pair<int32_t, int32_t> sourceOf(Orientation o, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Width and height are the input's. The transpose comes first and the mirrors then act on
    // input coordinates: for a transpose with mirrorY on a 37 x 21 input, output (2, 5) starts as
    // column 5, row 2 and ends as column 5, row 18.
    int32_t column = o.transpose ? y : x, row = o.transpose ? x : y;
    if (o.mirrorX) column = width - 1 - column;
    if (o.mirrorY) row = height - 1 - row;
    return {column, row};
}

const Orientation kAll[] = {{false, false, false}, {false, true, false}, {false, false, true}, {false, true, true},
                            {true, false, false},  {true, true, false},  {true, false, true},  {true, true, true}};

std::string nameOf(Orientation o) {
    return std::string(o.transpose ? "transpose" : "keep") + (o.mirrorX ? " mirror-x" : "") + (o.mirrorY ? " mirror-y" : "");
}

PictureOwner orient(const VekPicture &in, Orientation o, int threads = 1) {
    return madeBy([&](PictureOwner &out) { return orientPicture(in, o, {.threads = threads, .stop = {}}, out); });
}

}  // namespace

// Every orientation of every layout, at sizes that are no multiple of a byte or of a block, with
// padded rows: each output pixel is the input pixel the definition names.
TEST(PictureOrient, EveryOrientationMovesEveryPixelWhereItBelongs) {
    for (int layout : kLayouts)
        for (auto [w, h] : {std::pair{37, 21}, {8, 16}, {1, 9}, {17, 1}, {33, 34}}) {
            PictureOwner in = samplePicture(layout, w, h, 200, uint32_t(w * h), 3);
            // Unequal resolutions, since a transpose has to swap them along with the sides; equal
            // ones would hide a missing swap.
            in->xResolution = 300;
            in->yResolution = 100;
            for (Orientation o : kAll) {
                SCOPED_TRACE(std::string(layoutName(layout)) + " " + std::to_string(w) + "x" + std::to_string(h) + " " + nameOf(o));
                PictureOwner out = orient(*in, o);
                ASSERT_TRUE(out);
                ASSERT_EQ(out->width, o.transpose ? h : w);
                ASSERT_EQ(out->height, o.transpose ? w : h);
                EXPECT_EQ(out->layout, layout);
                EXPECT_EQ(out->xResolution, o.transpose ? 100 : 300);
                for (int32_t y = 0; y < out->height; ++y)
                    for (int32_t x = 0; x < out->width; ++x) {
                        const auto [c, r] = sourceOf(o, x, y, w, h);
                        ASSERT_EQ(rgbaAt(*out, x, y), rgbaAt(*in, c, r)) << x << "," << y;
                    }
                // A width of 37 leaves 5 pixels in byte 4 of a row, and 0xFF >> 5 = 0x07 masks the
                // 3 bits after them. Widths that fill their last byte are skipped, as width / 8
                // would then point past the pixels.
                if (layout == VEK_LAYOUT_BILEVEL && out->width % 8) {  // padding bits stay clear
                    for (int32_t y = 0; y < out->height; ++y)
                        EXPECT_EQ(pixelRow(*out, y)[out->width / 8] & (0xFF >> (out->width % 8)), 0);
                }
                EXPECT_EQ(out->paletteCount, in->paletteCount);
            }
        }
}

// Pictures large enough for eight threads (bits move eight at a time: a larger page).
TEST(PictureOrient, ThreadsGiveTheSameBytes) {
    for (int layout : kLayouts) {
        const bool bits = layout == VEK_LAYOUT_BILEVEL;
        PictureOwner in = samplePicture(layout, bits ? 1601 : 577, bits ? 1207 : 463, 100, 5);
        for (Orientation o : kAll) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " " + nameOf(o));
            const Bytes one = contentOf(*orient(*in, o));
            for (int threads : {2, 3, 8}) EXPECT_EQ(contentOf(*orient(*in, o, threads)), one) << threads;
        }
        // The left edge 13 is not on a byte boundary, so bilevel pixels change their place within
        // a byte as they are copied.
        auto crop = [&](int threads) {
            return contentOf(*madeBy([&](PictureOwner &out) { return cropPicture(*in, 13, 7, 250, 180, {.threads = threads, .stop = {}}, out); }));
        };
        for (int threads : {2, 3, 8}) EXPECT_EQ(crop(threads), crop(1)) << "crop, " << threads;
    }
}

// Quarter turns clockwise, as ImageMagick's -rotate turns, byte for byte.
TEST(PictureOrient, QuarterTurnsAreImageMagicksRotations) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 23, 14, 50);
    writeNetpbm(*in, dir.path("in.ppm"));
    // -90 is the same turn as 270, and 450 the same as 90: negative angles and those past a full
    // turn must be accepted too.
    for (int degrees : {90, 180, 270, -90, 450}) {
        SCOPED_TRACE(degrees);
        ASSERT_EQ(run("convert " + dir.path("in.ppm") + " -rotate " + std::to_string(degrees) + " " + dir.path("out.ppm")), 0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(dir.path("out.ppm"), peer));
        PictureOwner out;
        ASSERT_EQ(rotatePicture(*in, degrees, {}, out), 0);
        ASSERT_EQ(out->width, peer.width);
        ASSERT_EQ(out->height, peer.height);
        EXPECT_EQ(samplesOf(*out), peer.rgb);
    }
}

// The upright picture of every EXIF orientation is ImageMagick's -auto-orient of it.
TEST(PictureOrient, AutoOrientIsImageMagicksAutoOrient) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 19, 11, 60);
    writeNetpbm(*in, dir.path("in.ppm"));
    const char *names[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        ASSERT_EQ(run(std::string("convert ") + dir.path("in.ppm") + " -orient " + names[orientation] + " -auto-orient " +
                      dir.path("out.ppm")),
                  0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(dir.path("out.ppm"), peer));
        // A PPM file has no field for an orientation, so ImageMagick is told by -orient and our
        // picture by this field.
        in->orientation = orientation;
        PictureOwner out;
        ASSERT_EQ(autoOrientPicture(*in, {}, out), 0);
        EXPECT_EQ(out->orientation, 1);
        ASSERT_EQ(out->width, peer.width);
        EXPECT_EQ(samplesOf(*out), peer.rgb);
    }
}

TEST(PictureOrient, AutoOrientSetsTheExifOrientationToOne) {
    // A big-endian EXIF block with two entries in its first directory, the second the orientation.
    const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,
                        0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'a', 'b', 'c', 0,
                        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,
                        0, 0, 0, 0};
    PictureOwner in = samplePicture(VEK_LAYOUT_GREY, 4, 3, 9);
    in->orientation = 6;
    ASSERT_EQ(in.setExif(exif.data(), exif.size()), 0);
    PictureOwner out;
    ASSERT_EQ(autoOrientPicture(*in, {}, out), 0);
    EXPECT_EQ(out->width, 3);
    Bytes want = exif;
    // The header takes bytes 0 to 7, the entry count 8 and 9, and the 12-byte entries start at 10
    // and 22. The value of the second sits 8 bytes in, at 30, and as a big-endian short it has its
    // low byte, the 6, at 31.
    want[31] = 1;
    EXPECT_EQ(Bytes(out->exif, out->exif + out->exifSize), want);
    // Damaged blocks are left as they are.
    for (size_t cut : {size_t(4), size_t(9), size_t(30)}) {
        // The cuts fall before the directory offset, inside the entry count and just before the
        // orientation value; the call must still succeed.
        ASSERT_EQ(in.setExif(exif.data(), cut), 0);
        ASSERT_EQ(autoOrientPicture(*in, {}, out), 0);
        EXPECT_EQ(Bytes(out->exif, out->exif + out->exifSize), Bytes(exif.begin(), exif.begin() + std::ptrdiff_t(cut)));
    }
}

// Crops of every layout at every bit offset: the pixels of the rectangle, clipped to the picture.
TEST(PictureCrop, TakesTheRectangleClippedToThePicture) {
    // outW and outH are what clipping to 41 x 9 leaves: from (9, 8) a 40 x 40 request keeps 41 - 9
    // = 32 columns and 9 - 8 = 1 row, and from (-5, -2) an 8 x 4 request keeps 3 columns and 2
    // rows.
    struct Case { int32_t x, y, w, h, outW, outH; };
    const Case cases[] = {{0, 0, 41, 9, 41, 9},  {3, 2, 10, 4, 10, 4},  {7, 0, 17, 9, 17, 9}, {9, 8, 40, 40, 32, 1},
                          {-5, -2, 8, 4, 3, 2}, {40, 8, 1, 1, 1, 1},   {15, 1, 1, 7, 1, 7}};
    for (int layout : kLayouts) {
        PictureOwner in = samplePicture(layout, 41, 9, 100, 2, 1);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
            PictureOwner out;
            ASSERT_EQ(cropPicture(*in, c.x, c.y, c.w, c.h, {}, out), 0);
            ASSERT_EQ(out->width, c.outW);
            ASSERT_EQ(out->height, c.outH);
            for (int32_t y = 0; y < c.outH; ++y)
                for (int32_t x = 0; x < c.outW; ++x)
                    ASSERT_EQ(rgbaAt(*out, x, y), rgbaAt(*in, std::max(c.x, 0) + x, std::max(c.y, 0) + y)) << x << "," << y;
        }
    }
    PictureOwner bits = samplePicture(VEK_LAYOUT_BILEVEL, 41, 9, 2);
    // Thirteen pixels use 5 bits of the second byte, which leaves 0x07 as padding. The input has
    // more pixels to the right of each rectangle, and their bits must not be carried along.
    for (int32_t x = 0; x < 16; ++x) {
        PictureOwner out;
        ASSERT_EQ(cropPicture(*bits, x, 0, 13, 9, {}, out), 0);
        for (int32_t y = 0; y < 9; ++y) EXPECT_EQ(pixelRow(*out, y)[1] & 0x07, 0) << "padding at " << x;
    }
}

TEST(PictureCrop, RectanglesOutsideThePictureAreRefused) {
    LeakCheck leaks;
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 10, 10, 5);
    PictureOwner out;
    // Column 10 is the first past the edge, and -5 with a width of 5 ends just before column 0, so
    // neither holds a pixel. In the last call x + w does not fit in 32 bits, and a wrapped sum
    // must not pass for a valid rectangle.
    EXPECT_EQ(cropPicture(*in, 10, 0, 5, 5, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(cropPicture(*in, -5, 0, 5, 5, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(cropPicture(*in, 0, 0, 0, 5, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(cropPicture(*in, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_FALSE(out);
}

TEST(PictureOrient, FailuresAndStopsLeaveNothing) {
    PictureOwner in = samplePicture(VEK_LAYOUT_BILEVEL, 70, 40, 2);
    ASSERT_EQ(in.setComment("kept"), 0);
    exhaustAllocations([&] {
        PictureOwner out;
        return orientPicture(*in, {true, true, false}, {}, out);
    });
    for (int at : {0, 1, 3}) {
        LeakCheck leaks;
        // The turn and the crop share this object through the pointer, so it must outlive both,
        // and the crop starts with whatever state the turn left in it.
        StopAt stop{at};
        GeometrySettings settings;
        settings.stop = StopPoll(StopAt::call, &stop);
        PictureOwner out;
        EXPECT_EQ(orientPicture(*in, {true, false, true}, settings, out), IMAGE_ERR_ABORTED);
        EXPECT_EQ(cropPicture(*in, 1, 1, 30, 30, settings, out), IMAGE_ERR_ABORTED);
        EXPECT_FALSE(out);
    }
}

// A page of 14000 x 20000 bits turns a quarter with no block beyond the two pictures' size.
TEST(PictureOrient, BilevelPagesTurnWithoutWidening) {
    PictureOwner in;
    ASSERT_EQ(in.create(14000, 2000, VEK_LAYOUT_BILEVEL), 0);
    // One lit pixel in the top left corner marks the turn: with transpose and mirrorY, output (x,
    // 0) comes from column 0, row 1999 - x, so it must land at x = 1999, while x = 1998 shows row
    // 1, which is dark.
    pixelRow(*in, 0)[0] = 0x80;
    PeakMemory memory;
    PictureOwner out;
    ASSERT_EQ(orientPicture(*in, {true, false, true}, {}, out), 0);
    // The turned page is 14000 rows of 2000 bits, at least 250 bytes each, or 3.5 million bytes. A
    // working copy with one byte per pixel would take 28 million, far over this bound.
    EXPECT_LE(memory.peak, size_t(out->stride) * size_t(out->height) + 4096);
    EXPECT_EQ(rgbaAt(*out, 1999, 0)[0], 255);
    EXPECT_EQ(rgbaAt(*out, 1998, 0)[0], 0);
}

/*
 * Checks pictures through both the PictureOwner wrapper and the C functions: how a row's length
 * follows from width and layout, which requests are refused, and what a copy carries. The C tests
 * pair each picture they obtain from vekPicture_create or vekPicture_copy with vekPicture_free.
 * LeakCheck and exhaustAllocations watch what stays behind when a request is refused or memory
 * runs out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/picture.h"
#include "tests/support/test_support.h"
#include "vekimage/picture.h"

using namespace vek;
using namespace vek::test;

// Bilevel rows pack eight pixels to a byte, so 9 pixels need 2 bytes; grey with alpha takes 2
// bytes a pixel, so 7 need 14. The widths are odd, so padding to an even length would show.
TEST(Picture, RowsTakeTheSmallestStrideOfTheirLayout) {
    struct Case { int layout; int32_t width; int32_t stride; };
    const Case cases[] = {
        {VEK_LAYOUT_BILEVEL, 1, 1},   {VEK_LAYOUT_BILEVEL, 9, 2},  {VEK_LAYOUT_GREY, 7, 7},
        {VEK_LAYOUT_GREY_ALPHA, 7, 14}, {VEK_LAYOUT_INDEXED, 5, 5}, {VEK_LAYOUT_RGB, 5, 15},
        {VEK_LAYOUT_RGBA, 5, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        PictureOwner p;
        ASSERT_EQ(p.create(c.width, 3, c.layout), 0);
        EXPECT_EQ(p->stride, c.stride);
        EXPECT_EQ(p->transparentIndex, -1);
        EXPECT_EQ(p->loopCount, -1);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t i = 0; i < c.stride; ++i) EXPECT_EQ(p.row(y)[i], 0);
    }
}

TEST(Picture, ImpossibleSizesAndLayoutsAreRefusedBeforeAnyAllocation) {
    LeakCheck leaks;
    PictureOwner p;
    EXPECT_EQ(p.create(0, 1, VEK_LAYOUT_RGB), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(p.create(1, -1, VEK_LAYOUT_RGB), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(p.create(1, 1, VEK_LAYOUT_AS_FILE), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(p.create(1, 1, 7), IMAGE_ERR_BAD_ARG);
    // Each side is in range, but 4 * INT32_MAX bytes a row is beyond 32 bits; this counts as lack
    // of memory, not as a bad argument.
    EXPECT_EQ(p.create(INT32_MAX, INT32_MAX, VEK_LAYOUT_RGBA), IMAGE_ERR_NO_MEMORY);
    EXPECT_FALSE(p);
}

TEST(Picture, CopiesCarryPaletteMetadataAndPixelsAndReleaseEverything) {
    LeakCheck leaks;
    VekPicture *made = nullptr;
    ASSERT_EQ(vekPicture_create(&made, 3, 2, VEK_LAYOUT_INDEXED), 0);
    made->paletteCount = 2;
    made->palette[1] = VekColor{10, 20, 30, 0};
    made->transparentIndex = 1;
    // Rows are 3 bytes long, so this is column 1 of row 1.
    made->pixels[4] = 1;
    made->delay = 70;
    const unsigned char icc[] = {1, 2, 3};
    ASSERT_EQ(vekPicture_setIcc(made, icc, sizeof icc), 0);
    // The block contains a zero byte, so its length is passed instead of being measured.
    ASSERT_EQ(vekPicture_setExif(made, "MM\0*", 4), 0);
    ASSERT_EQ(vekPicture_setComment(made, "a comment"), 0);

    VekPicture *copy = nullptr;
    ASSERT_EQ(vekPicture_copy(&copy, made), 0);
    EXPECT_EQ(copy->paletteCount, 2);
    EXPECT_EQ(copy->palette[1].b, 30);
    EXPECT_EQ(copy->transparentIndex, 1);
    EXPECT_EQ(copy->pixels[4], 1);
    EXPECT_EQ(copy->delay, 70);
    ASSERT_EQ(copy->iccSize, 3u);
    EXPECT_EQ(std::memcmp(copy->icc, icc, 3), 0);
    EXPECT_NE(copy->icc, made->icc);
    EXPECT_EQ(copy->exifSize, 4u);
    EXPECT_STREQ(copy->comment, "a comment");
    ASSERT_EQ(vekPicture_setComment(copy, nullptr), 0);
    EXPECT_EQ(copy->comment, nullptr);
    vekPicture_free(copy);
    vekPicture_free(made);
    vekPicture_free(nullptr);
}

TEST(Picture, CopyingUnderAllocationFailureHandsNothingAndLeaksNothing) {
    VekPicture *made = nullptr;
    ASSERT_EQ(vekPicture_create(&made, 4, 4, VEK_LAYOUT_RGB), 0);
    ASSERT_EQ(vekPicture_setComment(made, "kept"), 0);
    exhaustAllocations([&] {
        // Starts non-null so that a failed copy must be seen to write null.
        VekPicture *copy = reinterpret_cast<VekPicture *>(1);
        int status = vekPicture_copy(&copy, made);
        if (status == 0) vekPicture_free(copy);
        else EXPECT_EQ(copy, nullptr);
        return status;
    });
    vekPicture_free(made);
}

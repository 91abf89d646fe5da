/*
 * Calls the library's conversion and geometry functions and checks what each hands back: a status
 * as the return value and a new picture through a pointer to pointer. The tests build an input
 * with a sample helper, make the call and look at the result's size, layout, palette or pixels.
 * Two of them also copy the input's content first and compare it afterwards. Pictures that are
 * handed over go into a Handed, which frees them at the end of its scope.
 */
#include <gtest/gtest.h>

#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"
#include "vekimage/picture.h"

using namespace vek;
using namespace vek::test;

namespace {

// Frees a picture handed over by the library at the end of the scope.
struct Handed {
    // Starts null because the destructor passes whatever is here to vekPicture_free, also when an
    // assertion ends the test before a picture arrives.
    VekPicture *p = nullptr;
    ~Handed() { vekPicture_free(p); }
};

}  // namespace

TEST(PictureOps, ConvertHandsANewPictureAndLeavesItsInput) {
    LeakCheck leaks;
    PictureOwner in = samplePicture(VEK_LAYOUT_RGBA, 9, 4, 30);
    const Bytes before = contentOf(*in);
    Handed out;
    ASSERT_EQ(vekPicture_convert(&out.p, in.get(), VEK_LAYOUT_GREY, nullptr), 0);
    ASSERT_NE(out.p, nullptr);
    EXPECT_EQ(out.p->layout, VEK_LAYOUT_GREY);
    EXPECT_EQ(contentOf(*in), before);
}

TEST(PictureOps, ConvertOptionsReachTheConversion) {
    PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 40, 10);
    VekConvertOptions options;
    vekPicture_initConvertOptions(&options);
    options.colors = 5;
    options.dither = 0;
    Handed out;
    ASSERT_EQ(vekPicture_convert(&out.p, in.get(), VEK_LAYOUT_INDEXED, &options), 0);
    EXPECT_LE(out.p->paletteCount, 5);
    StopAt stop{2};
    options.stop = StopAt::call;
    options.stopContext = &stop;
    Handed stopped;
    EXPECT_EQ(vekPicture_convert(&stopped.p, in.get(), VEK_LAYOUT_INDEXED, &options), IMAGE_ERR_ABORTED);
    EXPECT_EQ(stopped.p, nullptr);
}

TEST(PictureOps, NullPointersAreBadArguments) {
    PictureOwner in = samplePicture(VEK_LAYOUT_GREY, 3, 3, 4);
    // Non-null on purpose: the last check then shows that the call with a null input cleared it,
    // not that it was never set.
    VekPicture *out = reinterpret_cast<VekPicture *>(in.get());
    EXPECT_EQ(vekPicture_convert(nullptr, in.get(), VEK_LAYOUT_RGB, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekPicture_convert(&out, nullptr, VEK_LAYOUT_RGB, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(out, nullptr);
}

// Each geometry function hands a new picture over through the C interface; the input stays.
TEST(PictureOps, GeometryHandsNewPicturesOver) {
    LeakCheck leaks;
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 12, 7, 30);
    // Orientation 6 means a quarter turn is needed for display, so autoOrient must swap the sides,
    // 12 x 7 to 7 x 12. The other cases work on the stored sides.
    in->orientation = 6;
    const Bytes before = contentOf(*in);
    VekConvertOptions options;
    vekPicture_initConvertOptions(&options);
    options.filter = VEK_FILTER_BOX;
    struct Case { const char *name; int (*call)(VekPicture **, const VekPicture *, const VekConvertOptions *); int32_t w, h; };
    // The crop starts at column 2 and asks for 20 columns; only 12 - 2 = 10 are left, so the width
    // is cut to 10.
    const Case cases[] = {
        {"resize", [](VekPicture **r, const VekPicture *p, const VekConvertOptions *o) { return vekPicture_resize(r, p, 5, 4, o); }, 5, 4},
        {"rotate", [](VekPicture **r, const VekPicture *p, const VekConvertOptions *o) { return vekPicture_rotate(r, p, -90, o); }, 7, 12},
        {"flip", [](VekPicture **r, const VekPicture *p, const VekConvertOptions *) { return vekPicture_flip(r, p); }, 12, 7},
        {"flop", [](VekPicture **r, const VekPicture *p, const VekConvertOptions *) { return vekPicture_flop(r, p); }, 12, 7},
        {"crop", [](VekPicture **r, const VekPicture *p, const VekConvertOptions *) { return vekPicture_crop(r, p, 2, 3, 20, 2); }, 10, 2},
        {"autoOrient", [](VekPicture **r, const VekPicture *p, const VekConvertOptions *) { return vekPicture_autoOrient(r, p); }, 7, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handed out;
        ASSERT_EQ(c.call(&out.p, in.get(), &options), 0);
        EXPECT_EQ(out.p->width, c.w);
        EXPECT_EQ(out.p->height, c.h);
        EXPECT_EQ(contentOf(*in), before);
        Handed refused;
        // Set so that the null check below proves the refused call cleared it. The picture still
        // belongs to in, and Handed must not free it too.
        refused.p = in.get();
        EXPECT_EQ(c.call(&refused.p, nullptr, &options), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(refused.p, nullptr);
    }
    Handed flipped, flopped;
    ASSERT_EQ(vekPicture_flip(&flipped.p, in.get()), 0);
    ASSERT_EQ(vekPicture_flop(&flopped.p, in.get()), 0);
    // With 12 x 7 pixels the last row is 6 and the last column 11; these must land at the origin.
    EXPECT_EQ(rgbaAt(*flipped.p, 0, 0), rgbaAt(*in, 0, 6));
    EXPECT_EQ(rgbaAt(*flopped.p, 0, 0), rgbaAt(*in, 11, 0));
}

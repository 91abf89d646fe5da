#include <gtest/gtest.h>

#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"
#include "vekimage/picture.h"

using namespace vek;
using namespace vek::test;

namespace {

// Frees a picture handed over by the library at the end of the scope.
struct Handed {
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
    VekPicture *out = reinterpret_cast<VekPicture *>(in.get());
    EXPECT_EQ(vekPicture_convert(nullptr, in.get(), VEK_LAYOUT_RGB, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekPicture_convert(&out, nullptr, VEK_LAYOUT_RGB, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(out, nullptr);
}

// Shrink on load: a read with a target size decodes a JPEG at the largest of libjpeg's reduced
// scales that still holds the target, and a TIFF page from its smallest reduced-resolution image
// that still holds it; resized to the target, either is within a level of the full picture
// resized the same way.
#include <gtest/gtest.h>

#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

struct Read {
    int status = 0;
    PictureOwner picture;
};

Read readWith(const std::string &path, int32_t targetWidth, int32_t targetHeight, int index = 0, int flags = 0) {
    VekReadOptions o;
    vekPicture_initReadOptions(&o);
    o.targetWidth = targetWidth;
    o.targetHeight = targetHeight;
    o.index = index;
    o.flags = flags;
    VekPicture *p = nullptr;
    Read r;
    r.status = vekPicture_read(&p, path.c_str(), &o);
    r.picture = PictureOwner::adopt(p);
    return r;
}

PictureOwner lanczos(const VekPicture &p, int32_t width, int32_t height) {
    VekConvertOptions o;
    vekPicture_initConvertOptions(&o);
    o.filter = VEK_FILTER_LANCZOS3;
    VekPicture *out = nullptr;
    EXPECT_EQ(vekPicture_resize(&out, &p, width, height, &o), 0);
    return PictureOwner::adopt(out);
}

struct Target {
    int32_t width, height;    // asked for
    int32_t readWidth, readHeight;  // the picture the read gives
};

// Each target read, its size checked, and the picture resized to the target compared with the
// full picture resized the same way. A side of 0 resizes to the size read.
void expectShrunk(const std::string &path, const Target (&targets)[7]) {
    Read full = readWith(path, 0, 0);
    ASSERT_EQ(full.status, 0);
    for (const Target &t : targets) {
        SCOPED_TRACE(std::to_string(t.width) + "x" + std::to_string(t.height));
        Read shrunk = readWith(path, t.width, t.height);
        ASSERT_EQ(shrunk.status, 0);
        EXPECT_EQ(shrunk.picture->width, t.readWidth);
        EXPECT_EQ(shrunk.picture->height, t.readHeight);
        Read header = readWith(path, t.width, t.height, 0, VEK_READ_HEADER_ONLY);
        ASSERT_EQ(header.status, 0);
        EXPECT_EQ(header.picture->width, t.readWidth);
        const int32_t w = t.width ? t.width : t.readWidth, h = t.height ? t.height : t.readHeight;
        const PictureOwner ours = lanczos(*shrunk.picture, w, h), reference = lanczos(*full.picture, w, h);
        const double difference = meanAbsoluteDifference(samplesOf(*ours), samplesOf(*reference));
        std::printf("%s %dx%d: mean absolute difference %.3f\n", path.substr(path.rfind('/') + 1).c_str(), w, h, difference);
        EXPECT_LE(difference, 1.0);
        EXPECT_EQ(shrunk.picture->xResolution, full.picture->xResolution);
        EXPECT_EQ(shrunk.picture->count, full.picture->count);
    }
}

// 1600 x 1200: libjpeg's scales give 800 x 600, 400 x 300 and 200 x 150.
constexpr Target kJpegTargets[] = {
    {700, 500, 800, 600}, {400, 300, 400, 300}, {390, 290, 400, 300}, {190, 140, 200, 150},
    {0, 160, 400, 300},   {1600, 1200, 1600, 1200}, {2000, 10, 1600, 1200},
};

// A plasma fractal (ImageMagick's), photo-like detail at every scale.
std::string plasma(const TempDir &dir, const std::string &name) {
    const std::string path = dir.path(name);
    EXPECT_EQ(run("convert -seed 3 -size 1600x1200 plasma:fractal -blur 0x0.7 -density 150 -quality 92 " +
                  shellQuote(path)),
              0);
    return path;
}

}  // namespace

TEST(ShrinkOnLoad, JpegDecodesAtTheScaleThatStillHoldsTheTarget) {
    TempDir dir;
    const std::string ours = dir.path("photo.jpg");
    PictureOwner photo = photoPicture(VEK_LAYOUT_RGB, 1600, 1200);
    photo->xResolution = photo->yResolution = 300;
    photo->resolutionUnit = VEK_UNIT_INCH;
    VekWriteOptions w;
    vekPicture_initWriteOptions(&w);
    w.quality = 92;
    ASSERT_EQ(vekPicture_write(photo.get(), ours.c_str(), &w), 0);
    expectShrunk(ours, kJpegTargets);
    VEK_REQUIRE_PEER("convert");
    expectShrunk(plasma(dir, "plasma.jpg"), kJpegTargets);
}

// libvips writes pyramids as the reduced images after the page, or as its SubIFDs; ImageMagick's
// pyramids are pages of their own (no reduced images), read at full size.
TEST(ShrinkOnLoad, TiffPagesDecodeTheirSmallestReducedImageThatStillHoldsTheTarget) {
    VEK_REQUIRE_PEER("vips");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string source = plasma(dir, "plasma.tif");
    constexpr Target kTargets[] = {
        {700, 500, 800, 600}, {400, 300, 400, 300}, {390, 290, 400, 300}, {190, 140, 200, 150},
        {0, 160, 400, 300},   {90, 0, 100, 75},     {2000, 10, 1600, 1200},
    };
    for (const char *layout : {"", "--subifd"}) {
        SCOPED_TRACE(layout);
        const std::string pyramid = dir.path("pyramid.tif");
        ASSERT_EQ(run("vips tiffsave " + shellQuote(source) + " " + shellQuote(pyramid) +
                      " --tile --pyramid --compression lzw " + layout),
                  0);
        expectShrunk(pyramid, kTargets);
    }
    // In the chain of pages the reduced images can be read by their index too: the same pixels.
    const std::string chain = dir.path("chain.tif");
    ASSERT_EQ(run("vips tiffsave " + shellQuote(source) + " " + shellQuote(chain) + " --tile --pyramid"), 0);
    Read level = readWith(chain, 0, 0, 2), shrunk = readWith(chain, 400, 300);
    ASSERT_EQ(level.status, 0);
    ASSERT_EQ(shrunk.status, 0);
    EXPECT_EQ(contentOf(*shrunk.picture), contentOf(*level.picture));
    EXPECT_EQ(shrunk.picture->index, 0);
    // ImageMagick's pyramid: pages, not reduced images.
    const std::string magick = dir.path("magick.tif");
    ASSERT_EQ(run("convert " + shellQuote(source) + " ptif:" + shellQuote(magick)), 0);
    Read page = readWith(magick, 400, 300);
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.picture->width, 1600);
}

// The picture API against files the peers make: conversions that keep every pixel, files read by
// their content whatever their names say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/picture_support.h"
#include "tests/support/test_support.h"
#include "vekimage/vekimage.h"

using namespace vek::test;

namespace {

// ImageMagick's count of pixels that differ between two files ("0" for none).
std::string differingPixels(const std::string &a, const std::string &b) {
    std::string out;
    // compare prints the metric on stderr, so 2>&1 brings it into the captured output, while null:
    // discards the difference image. The exit status is left unused because compare also exits
    // non-zero when the pictures merely differ.
    run("compare -metric AE " + shellQuote(a) + " " + shellQuote(b) + " null: 2>&1", &out);
    return out;
}

}  // namespace

TEST(PicturePeers, AJpegPhotoWrittenAsBmpKeepsEveryPixel) {
    VEK_REQUIRE_PEER("compare");
    TempDir dir;
    const std::string jpeg = dir.path("photo.jpg"), bmp = dir.path("photo.bmp");
    // The fixed seed makes the random fractal the same on every run.
    ASSERT_EQ(run("convert -size 160x120 -seed 7 plasma:fractal -quality 90 " + shellQuote(jpeg)), 0);
    const PictureRead read = readPicture(jpeg);
    ASSERT_EQ(read.status, 0);
    ASSERT_EQ(vekPicture_write(read.picture.get(), bmp.c_str(), nullptr), 0);
    // ImageMagick decodes the JPEG itself here, so "0" needs both a lossless BMP and a JPEG
    // decoding that matches its own sample for sample.
    EXPECT_EQ(differingPixels(jpeg, bmp), "0");
    EXPECT_EQ(magickIdentify(bmp, "%[channels] %z"), "srgb 8");
}

TEST(PicturePeers, AGifNamedBmpIsReadAsTheGifItIs) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string gif = dir.path("peer.bmp");
    // The gif: prefix sets the format whatever the extension says, which is how a GIF gets a .bmp
    // name.
    ASSERT_EQ(run("convert -size 30x20 gradient:red-blue -colors 12 gif:" + shellQuote(gif)), 0);
    // From memory there is no file name to go by; from the file the name points to the wrong type.
    // Both reads must arrive at GIF.
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory);
        const PictureRead read = memory ? readPictureMemory(readFile(gif)) : readPicture(gif);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.picture->fileType, IMAGEFILE_GIF);
        EXPECT_EQ(read.picture->foundBy, VEK_FOUND_BY_CONTENT);
        EXPECT_EQ(read.picture->layout, VEK_LAYOUT_INDEXED);
        EXPECT_EQ(pictureSamples(*read.picture), magickSamples(gif, "rgb"));
    }
}

TEST(PicturePeers, AJpegNamedTifIsReadAsTheJpegItIs) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("photo.tif");
    // As with the GIF above, the jpg: prefix overrides the .tif extension.
    ASSERT_EQ(run("convert -size 24x16 gradient:yellow-navy jpg:" + shellQuote(path)), 0);
    const PictureRead read = readPicture(path);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.picture->fileType, IMAGEFILE_JPEG);
    EXPECT_EQ(read.picture->foundBy, VEK_FOUND_BY_CONTENT);
    EXPECT_EQ(read.picture->layout, VEK_LAYOUT_RGB);
}

// The files ImageMagick writes of every type it shares with us read alike from the file and from
// memory, the type found by the content both times.
TEST(PicturePeers, EveryMemoryReadEqualsTheFileRead) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    struct Case {
        const char *name;
        const char *peerOptions;
        int type;
    };
    const Case cases[] = {
        {"a.gif", "-colors 20", IMAGEFILE_GIF},          {"a.bmp", "", IMAGEFILE_BMP},
        {"a.jpg", "", IMAGEFILE_JPEG},                   {"a.pcx", "-colors 16 -type Palette", IMAGEFILE_PCX},
        {"a.ras", "-colors 30 -type Palette", IMAGEFILE_SUNRASTER}, {"a.tga", "", IMAGEFILE_TARGA},
        {"a.tif", "", IMAGEFILE_TIFF_COMPRESSED},         {"mono.tif", "-monochrome", IMAGEFILE_TIFF_COMPRESSED},
        {"grey.tif", "-colorspace Gray", IMAGEFILE_TIFF_COMPRESSED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        ASSERT_EQ(run("convert -size 33x21 gradient:orange-teal " + std::string(c.peerOptions) + " " + shellQuote(path)),
                  0);
        // Created inside the loop and before both reads, so it is destroyed after their pictures
        // and covers one case at a time.
        LeakCheck leaks;
        const PictureRead file = readPicture(path);
        const PictureRead memory = readPictureMemory(readFile(path));
        ASSERT_EQ(file.status, 0);
        ASSERT_EQ(memory.status, 0);
        EXPECT_EQ(file.picture->fileType, c.type);
        EXPECT_EQ(memory.picture->fileType, c.type);
        EXPECT_EQ(memory.picture->foundBy, VEK_FOUND_BY_CONTENT);
        EXPECT_EQ(memory.picture->layout, file.picture->layout);
        // The two reads are compared with each other, not with ImageMagick's samples.
        expectSamePixels(*file.picture, *memory.picture);
    }
}

// ImageMagick's file.tif[1] and anim.gif[2]: the index option picks the same page or frame.
TEST(PicturePeers, AnIndexPicksThePageOrFrameImageMagickNamesSo) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    struct Case {
        const char *name;
        const char *frames;
        int index, count;
    };
    // Indexes count from 0, so 1 picks teal of the three pages and 2 picks gold of the four
    // frames. Each page or frame has a colour of its own, so picking the wrong one shows in the
    // samples.
    const Case cases[] = {
        {"pages.tif", "xc:red xc:teal xc:gold", 1, 3},
        {"anim.gif", "-delay 10 xc:red xc:teal xc:gold xc:navy", 2, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        ASSERT_EQ(run("convert -size 12x9 " + std::string(c.frames) + " " + shellQuote(path)), 0);
        VekReadOptions o = readOptions();
        o.index = c.index;
        // Asking for RGB gives the rows the same three samples a pixel as ImageMagick's "rgb"
        // output, also for a GIF frame.
        o.layout = VEK_LAYOUT_RGB;
        const PictureRead read = readPicture(path, &o);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.picture->index, c.index);
        EXPECT_EQ(read.picture->count, c.count);
        EXPECT_EQ(pictureRows(*read.picture), magickSamples(path, "rgb", c.index));
        // The count is one past the last index: with 3 pages the valid ones are 0 to 2, and 3 must
        // be refused.
        o.index = c.count;
        EXPECT_EQ(readPicture(path, &o).status, IMAGE_ERR_NO_FRAME);
    }
}

// A TIFF with alpha written as JPEG, which has none: laid over the background of the options
// (white unless named) as ImageMagick flattens it, and ImageMagick reads our JPEG so.
TEST(PicturePeers, TiffAlphaWrittenAsJpegIsFlattenedAsImageMagickFlattensIt) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string tif = dir.path("alpha.tif"), jpeg = dir.path("flat.jpg");
    // 128 / 255 = 0.50196
    ASSERT_EQ(run("convert -size 16x16 'xc:rgba(34,62,146,0.50196)' -depth 8 " + shellQuote(tif)), 0);
    const PictureRead read = readPicture(tif);
    ASSERT_EQ(read.status, 0);
    // Without an alpha channel in the picture read, there would be nothing for the JPEG writer to
    // flatten.
    ASSERT_EQ(read.picture->layout, VEK_LAYOUT_RGBA);
    struct Case {
        const char *magickBackground;
        bool named;
        VekColor background;
    };
    // With alpha 128 the red sample 34 becomes about 34 x 0.502 + 255 x 0.498 = 144 over white,
    // and about 34 x 0.502 + 10 x 0.498 = 22 over the named colour, so a background that is
    // ignored is far outside the tolerance.
    const Case cases[] = {{"white", false, {}}, {"rgb(10,200,30)", true, {10, 200, 30, 255}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.magickBackground);
        VekWriteOptions o = writeOptions();
        // The first case leaves the background as writeOptions gives it, which tests the default.
        if (c.named) o.background = c.background;
        ASSERT_EQ(vekPicture_write(read.picture.get(), jpeg.c_str(), &o), 0);
        std::string flattened;
        // rgb:- sends raw samples to stdout, and stderr is dropped so that no message can mix with
        // the bytes.
        ASSERT_EQ(run("convert " + shellQuote(tif) + " -background '" + c.magickBackground +
                          "' -flatten -depth 8 rgb:- 2>/dev/null",
                      &flattened),
                  0);
        const Bytes ours = magickSamples(jpeg, "rgb");
        ASSERT_EQ(ours.size(), size_t(16 * 16 * 3));
        // Both sizes must be 768 before the loop, which indexes the two buffers together.
        ASSERT_EQ(flattened.size(), ours.size());
        int most = 0;
        // The samples in the string are plain chars, which may be signed; without the uint8_t cast
        // 200 could be read as -56. Widening to int lets the difference go below zero before abs.
        for (size_t i = 0; i < ours.size(); ++i) most = std::max(most, std::abs(int(ours[i]) - int(uint8_t(flattened[i]))));
        // JPEG is lossy, so a sample may be up to 2 levels away from the flattened one.
        EXPECT_LE(most, 2);
        EXPECT_EQ(magickIdentify(jpeg, "%[channels]"), "srgb");
    }
}

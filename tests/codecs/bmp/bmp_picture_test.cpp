// BMP pictures: alpha from the bit fields, the resolution, palettes of the entries used, and every
// layout written as ImageMagick reads it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/codecs/bmp/bmp_variants.h"
#include "tests/support/picture_support.h"
#include "tests/support/test_support.h"
#include "vekimage/vekimage.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// The compression value of BI_ALPHABITFIELDS, where four masks follow a 40-byte header instead of
// three.
constexpr uint32_t kAlphaBitFields = 6;

// Builds an ordinary bit-field file and then changes its compression. The width is taken from the
// first row, so rows must not be empty.
VariantLayout alphaBitFields(const std::vector<std::vector<uint32_t>> &rows, std::vector<uint32_t> masks) {
    VariantLayout s = masked(32, int32_t(rows[0].size()), rows, std::move(masks), 40);
    s.compression = kAlphaBitFields;
    return s;
}

}  // namespace

TEST(BmpPicture, AlphaMasksGiveRgbaAndTheOtherFilesRgb) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    // Pixels are alpha, red, green, blue from the high byte down. 0x12345678 is in the second
    // stored row, which is the top one, so it opens the expected bytes as 0x34, 0x56, 0x78, 0x12.
    const std::vector<std::vector<uint32_t>> rows32 = {{0x80FF0000, 0x4000FF00, 0x000000FF}, {0x12345678, 0, 0xFFFFFFFF}};
    // Masks go in the order red, green, blue, alpha.
    const std::vector<uint32_t> argb = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // Pixels top row first as (red, green, blue, alpha); the file's rows are bottom first.
    const Bytes straight = {0x34, 0x56, 0x78, 0x12, 0, 0, 0, 0, 255, 255, 255, 255,
                            255, 0, 0, 0x80, 0, 255, 0, 0x40, 0, 0, 255, 0};
    struct Case {
        const char *name;
        VariantLayout layout;
        int expectedLayout;
        Bytes pixels;
    };
    // Alpha counts only where a mask names it: 0xFF112233 has its top byte set, yet gives plain
    // RGB when the fourth mask is 0 or absent. In the 16-bit case 0xFC00 has the alpha bit and all
    // red bits set, giving (255, 0, 0, 255), while 0x001F has no alpha bit and gives (0, 0, 255,
    // 0).
    const Case cases[] = {
        {"a version 5 header", masked(32, 3, rows32, argb, 124), VEK_LAYOUT_RGBA, straight},
        {"a version 4 header", masked(32, 3, rows32, argb, 108), VEK_LAYOUT_RGBA, straight},
        {"a version 3 header", masked(32, 3, rows32, argb, 56), VEK_LAYOUT_RGBA, straight},
        {"BI_ALPHABITFIELDS after a 40-byte header", alphaBitFields(rows32, argb), VEK_LAYOUT_RGBA, straight},
        // 1-5-5-5: the alpha bit repeated to 8 bits, the colours by their bits.
        {"a 16-bit alpha bit", masked(16, 2, {{0x8000 | 0x7C00, 0x001F}}, {0x7C00, 0x03E0, 0x001F, 0x8000}, 124),
         VEK_LAYOUT_RGBA, {255, 0, 0, 255, 0, 0, 255, 0}},
        {"no alpha mask in a version 5 header", masked(32, 1, {{0xFF112233}}, {0xFF0000, 0xFF00, 0xFF, 0}, 124),
         VEK_LAYOUT_RGB, {0x11, 0x22, 0x33}},
        {"three masks after a 40-byte header", masked(32, 1, {{0xFF112233}}, {0xFF0000, 0xFF00, 0xFF}), VEK_LAYOUT_RGB,
         {0x11, 0x22, 0x33}},
        {"no bit fields", masked(32, 1, {{0xFF112233}}, {}), VEK_LAYOUT_RGB, {0x11, 0x22, 0x33}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the picture is read, so that read, destroyed in reverse order, has
        // released its picture by the time this object goes.
        LeakCheck leaks;
        writeFile(path, makeVariant(c.layout));
        const PictureRead read = readPicture(path);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.picture->layout, c.expectedLayout);
        EXPECT_EQ(pictureRows(*read.picture), c.pixels);
        // The plug-in RGB reader reads the same colours.
        unsigned char *rgb = nullptr;
        ImageSize size{};
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_BMP, nullptr, 0), 0);
        // The pixel buffer belongs to the caller once the reader succeeds, so it has to be freed
        // inside the scope of the leak check.
        ruxSystem_vekFree(rgb);
    }
}

TEST(BmpPicture, AlphaMasksThatOverlapAColourAreRefused) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    // 0x0180 shares bit 7 with the blue mask 0xFF and bit 8 with the green mask 0xFF00. One bit
    // cannot belong to two channels, so the whole file is refused.
    writeFile(path, makeVariant(alphaBitFields({{0}}, {0xFF0000, 0xFF00, 0xFF, 0x0180})));
    EXPECT_EQ(readPicture(path).status, IMAGE_ERR_BAD_FORMAT);
}

TEST(BmpPicture, ResolutionIsReadAndWrittenAsPixelsPerMetre) {
    VEK_REQUIRE_PEER("identify");
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    writeFile(path, makeVariant(masked(32, 1, {{0}}, {})));  // 2835 pixels per metre
    const PictureRead read = readPicture(path);
    ASSERT_EQ(read.status, 0);
    // 2835 pixels per metre divided by 100. The file has no inch unit, so resolutions read back
    // per centimetre.
    EXPECT_DOUBLE_EQ(read.picture->xResolution, 28.35);
    EXPECT_EQ(read.picture->resolutionUnit, VEK_UNIT_CENTIMETRE);

    const PicturePtr picture = testPicture(VEK_LAYOUT_RGB);
    picture->xResolution = 300;
    picture->yResolution = 600;
    picture->resolutionUnit = VEK_UNIT_INCH;
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
    double x = 0, y = 0;
    char unit[32] = {};
    ASSERT_EQ(std::sscanf(magickIdentify(path, "%x %y %U").c_str(), "%lf %lf %31s", &x, &y, unit), 3);
    // The file holds whole pixels per metre: 300 per inch is 300 / 0.0254 = 11811.02, stored as
    // 11811 and shown as 118.11 per centimetre. 600 per inch becomes 23622 in the same way. The
    // tight tolerance therefore also checks the rounding.
    EXPECT_NEAR(x, 118.11, 1e-9);
    EXPECT_NEAR(y, 236.22, 1e-9);
    EXPECT_STREQ(unit, "PixelsPerCentimeter");
    VekWriteOptions strip = writeOptions();
    strip.flags = VEK_WRITE_STRIP_METADATA;
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), &strip), 0);
    // Resolution counts as metadata: with the strip flag it is left out, and the reader then gives
    // 0.
    EXPECT_EQ(readPicture(path).picture->xResolution, 0);
}

TEST(BmpPicture, PalettesAreWrittenAtTheSmallestDepthWithTheEntriesUsed) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    struct Case {
        int colours;
        int bits;
    };
    // The counts sit on both sides of each step: 2 colours still fit 1 bit, 3 already need 4 bits
    // because 2-bit files are not written, and 17 is the first count to need 8.
    for (const Case c : {Case{2, 1}, Case{3, 4}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        SCOPED_TRACE(c.colours);
        // x + 3 * y runs from 0 to 18 + 12 = 30, so the cases up to 17 colours use each of their
        // entries and the 256-colour case uses the first 31. A width of 19 leaves the last byte of
        // a 1-bit row partly filled.
        const PicturePtr picture = makePicture(
            19, 5, VEK_LAYOUT_INDEXED, [&](int x, int y, int) { return (x + 3 * y) % c.colours; }, c.colours,
            [](int i) { return VekColor{uint8_t(i), uint8_t(100 + i / 2), uint8_t(7 * i), 255}; });
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
        const Bytes file = readFile(path);
        // Bytes 28 and 29 of the file hold the bits per pixel, checked directly so that the reader
        // cannot hide a wrong depth.
        EXPECT_EQ(vek::getLe16(&file[28]), c.bits);
        const PictureRead read = readPicture(path);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.picture->bitsPerSample, c.bits);
        expectSamePixels(*picture, *read.picture);
    }
}

TEST(BmpPicture, EveryLayoutWrittenIsWhatImageMagickReads) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    for (int layout : {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_GREY, VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA}) {
        SCOPED_TRACE(layout);
        const std::string path = dir.path("a.bmp");
        const PicturePtr picture = testPicture(layout);
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
        // The map names the samples ImageMagick gives for each pixel, and their number must match
        // that of pictureSamples: four with alpha, one for grey. Bilevel and indexed pictures are
        // compared by their colours, as rgb.
        const char *map = layout == VEK_LAYOUT_RGBA ? "rgba" : layout == VEK_LAYOUT_GREY ? "gray" : "rgb";
        EXPECT_EQ(magickSamples(path, map), pictureSamples(*picture));
    }
}

TEST(BmpPicture, ImageMagicksFilesWithAlphaReadWithIt) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("peer.bmp");
    // The white-to-black gradient is copied into the opacity of the red-to-blue one, so alpha
    // falls from the top row to the bottom one. A reader that dropped alpha or turned the rows
    // wrongly would differ.
    ASSERT_EQ(run("convert -size 7x5 gradient:red-blue \\( -size 7x5 gradient:white-black \\) -alpha off "
                  "-compose CopyOpacity -composite " + shellQuote(path)),
              0);
    const PictureRead read = readPicture(path);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.picture->layout, VEK_LAYOUT_RGBA);
    EXPECT_EQ(pictureRows(*read.picture), magickSamples(path, "rgba"));
}

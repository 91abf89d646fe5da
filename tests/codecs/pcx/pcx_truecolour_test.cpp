// 24-bit PCX files (three planes of 8 bits): read through the plug-in entry points, written by the
// picture API's writer, against ImageMagick and netpbm both ways.
#include <gtest/gtest.h>

#include "tests/codecs/pcx/pcx_fixture.h"
#include "tests/support/codec_kit.h"
#include "tests/support/netpbm.h"
#include "tests/support/picture_codec.h"
#include "tests/support/reader_checks.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::pcx;

namespace {

// The plug-in RGB read, row-planar, through the kit (which also checks what it hands over).
kit::Image readRgb(const std::string &path) { return kit::read(kit::Read::Rgb, path, IMAGEFILE_PCX, {}); }

int writePicture(const VekPicture &p, const std::string &path) {
    VekWriteOptions options;
    vekPicture_initWriteOptions(&options);
    options.type = IMAGEFILE_PCX;
    return vekPicture_write(&p, path.c_str(), &options);
}

constexpr int kWidth = 37, kHeight = 9;

}  // namespace

TEST(PcxTrueColour, ReadsThreeAndFourPlaneFiles) {
    TempDir dir;
    const std::string path = dir.path("t.pcx");
    // 3 x 2 pixels, plane rows of 4 bytes (the last a pad), the runs of a plane row in one go.
    Fixture three;
    three.planes = 3, three.xMax = 2, three.yMax = 1, three.bytesPerPlaneRow = 4;
    three.data = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0xC3, 10, 0, 0xC3, 20, 0, 0xC3, 30, 0};
    Fixture four = three;  // a fourth plane, skipped
    four.planes = 4;
    four.data = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0xC4, 99, 0xC3, 10, 0, 0xC3, 20, 0, 0xC3, 30, 0, 0xC4, 99};
    for (const Fixture *f : {&three, &four}) {
        SCOPED_TRACE(f->planes);
        writeFile(path, makePcx(*f));
        ImageSize size{};
        int mode = 0;
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), IMAGEFILE_PCX), 0);
        EXPECT_EQ(mode, COLORMODE_RGB);
        const kit::Image r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 20, 20, 20, 30, 30, 30}));
        // A map read has no palette to give.
        EXPECT_EQ(readPcx(path).status, IMAGE_ERR_BAD_FORMAT);
        PictureOwner p;
        VekPicture *picture = nullptr;
        ASSERT_EQ(vekPicture_read(&picture, path.c_str(), nullptr), 0);
        p = PictureOwner::adopt(picture);
        EXPECT_EQ(p->layout, VEK_LAYOUT_RGB);
    }
}

TEST(PcxTrueColour, ThePictureWriterWritesThreePlanesOfAnEvenLength) {
    TempDir dir;
    const PictureOwner rgb = patternPicture(kWidth, kHeight, VEK_LAYOUT_RGB);
    ASSERT_EQ(writePicture(*rgb, dir.path("rgb.pcx")), 0);
    const Bytes file = readFile(dir.path("rgb.pcx"));
    ASSERT_GT(file.size(), 128u);
    EXPECT_EQ(file[3], 8);    // bits a pixel of a plane
    EXPECT_EQ(file[65], 3);   // planes
    EXPECT_EQ(file[66], 38);  // plane row bytes: 37 and a pad byte
    const kit::Image back = readRgb(dir.path("rgb.pcx"));
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(planarToInterleaved(back.pixels, kWidth, kHeight), samplesOf(*rgb));
    // Palette pictures keep their palette: the plug-in writers write them as before.
    PictureOwner indexed = patternPicture(kWidth, kHeight, VEK_LAYOUT_INDEXED);
    indexed->paletteCount = 256;
    for (int i = 0; i < 256; ++i) indexed->palette[i] = VekColor{uint8_t(i), uint8_t(i / 2), 3, 255};
    ASSERT_EQ(writePicture(*indexed, dir.path("map.pcx")), 0);
    const Bytes map = readFile(dir.path("map.pcx"));
    EXPECT_EQ(map[65], 1);
    EXPECT_EQ(map[map.size() - 769], 12);  // the palette trailer
}

TEST(PcxTrueColour, ImageMagickAndNetpbmBothWays) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("ppmtopcx");
    VEK_REQUIRE_PEER("pcxtoppm");
    TempDir dir;
    const std::string ppm = dir.path("in.ppm");
    const PictureOwner rgb = patternPicture(kWidth, kHeight, VEK_LAYOUT_RGB);
    writeFile(ppm, bytesOf("P6 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 255\n", samplesOf(*rgb)));
    for (const std::string &command : {"convert " + shellQuote(ppm) + " pcx:{out}", "ppmtopcx -24bit " + shellQuote(ppm) + " > {out}"}) {
        SCOPED_TRACE(command);
        const std::string path = writtenBy(dir, "peer.pcx", command);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(readFile(path)[65], 3);
        const kit::Image r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(planarToInterleaved(r.pixels, kWidth, kHeight), samplesOf(*rgb));
    }
    ASSERT_EQ(writePicture(*rgb, dir.path("ours.pcx")), 0);
    PeerImage netpbm, magick;
    ASSERT_TRUE(netpbmDecode("pcxtoppm", dir.path("ours.pcx"), netpbm));
    ASSERT_TRUE(magickDecode(dir.path("ours.pcx"), magick));
    EXPECT_EQ(netpbm.rgb, samplesOf(*rgb));
    EXPECT_EQ(magick.rgb, samplesOf(*rgb));
}

#include <gtest/gtest.h>

#include "codecs/bmp/bmp.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// A 23x9 picture with a couple of hundred distinct colours, as a binary PPM.
Bytes testPicture(int &width, int &height) {
    width = 23;
    height = 9;
    std::string head = "P6 23 9 255\n";
    Bytes ppm(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            ppm.push_back(uint8_t(x * 11));
            ppm.push_back(uint8_t(y * 28));
            ppm.push_back(uint8_t(x * y * 7));
        }
    return ppm;
}

Bytes mapToInterleaved(const MapRead &m) {
    Bytes out;
    for (unsigned char index : m.pixels) {
        out.push_back(m.red[index]);
        out.push_back(m.green[index]);
        out.push_back(m.blue[index]);
    }
    return out;
}

}  // namespace

TEST(BmpInterop, ReadsWhatImageMagickWrites) {
    VEK_REQUIRE_PEER("convert");
    struct Case {
        const char *options;
        int mode;
    };
    const Case cases[] = {
        {"-type TrueColor", COLORMODE_RGB},
        {"-compress None -type Palette", COLORMODE_256COLOR},
        {"-colors 16 -type Palette", COLORMODE_16COLOR},
        {"-monochrome", COLORMODE_MONOCHROME},
    };
    TempDir dir;
    int width, height;
    writeFile(dir.path("in.ppm"), testPicture(width, height));
    for (const char *prefix : {"bmp3:", "bmp:"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(prefix) + " " + c.options);
            const std::string out = dir.path("out.bmp");
            ASSERT_EQ(run("convert " + shellQuote(dir.path("in.ppm")) + " " + c.options + " " +
                          shellQuote(prefix + out) + " 2>&1"),
                      0);
            PeerImage peer;
            ASSERT_TRUE(magickDecode(out, peer));
            ImageSize size{};
            int mode = 0;
            ASSERT_EQ(vek::bmp::bmp_readFileInfo(&size, &mode, out.c_str()), 0);
            EXPECT_EQ(mode, c.mode);
            EXPECT_EQ(size.x, width);
            EXPECT_EQ(size.y, height);
            if (c.mode == COLORMODE_RGB) {
                RgbRead r = readRgb(out);
                ASSERT_EQ(r.status, 0);
                EXPECT_EQ(planarToInterleaved(r.rgb, width, height), peer.rgb);
            } else {
                for (int packed : {0, 1}) {
                    MapRead m = readMap(out, packed);
                    ASSERT_EQ(m.status, 0);
                    EXPECT_EQ(mapToInterleaved(m), peer.rgb);
                }
            }
        }
    }
}

TEST(BmpInterop, RefusesImageMagicksRunLengthFiles) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    int width, height;
    writeFile(dir.path("in.ppm"), testPicture(width, height));
    const std::string out = dir.path("rle.bmp");
    ASSERT_EQ(run("convert " + shellQuote(dir.path("in.ppm")) + " -compress RLE -type Palette " +
                  shellQuote("bmp3:" + out) + " 2>&1"),
              0);
    MapRead m = readMap(out, 0);
    EXPECT_EQ(m.status, IMAGE_ERR_BAD_FORMAT);
    EXPECT_TRUE(m.imageNull);
}

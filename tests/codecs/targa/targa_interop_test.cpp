// Targa both ways with real peers: files written by ImageMagick and netpbm read by us, and our
// files decoded by them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/codecs/targa/targa_fixture.h"

using namespace vek::test;
using namespace vek::test::targa;

namespace {

constexpr int kWidth = 150, kHeight = 7;

// Pixel-interleaved RGB with long runs (a whole row of one colour, longer than one packet),
// short runs and rows where every pixel differs.
Bytes testPixels() {
    Bytes rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (y == 0) {
                rgb.insert(rgb.end(), {200, 30, 90});
            } else if (y % 2 == 1) {
                rgb.insert(rgb.end(), {uint8_t(x * 3 + y), uint8_t(x * 7), uint8_t(255 - x)});
            } else {
                const int band = x / (y + 1);
                rgb.insert(rgb.end(), {uint8_t(band * 40), uint8_t(y * 30), uint8_t(band * 9 + 1)});
            }
        }
    return rgb;
}

Bytes ppm(const Bytes &rgb) {
    const std::string head = "P6 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 255\n";
    Bytes out(head.begin(), head.end());
    append(out, rgb);
    return out;
}

// A peer's decoding to interleaved RGB, from a command that writes binary PPM to standard output.
Bytes decodeWith(const std::string &command) {
    std::string out;
    if (run(command + " 2>/dev/null | convert ppm:- -depth 8 rgb:-", &out) != 0) return {};
    return Bytes(out.begin(), out.end());
}

// ImageMagick's decoding with the file's origin applied.
Bytes magickOriented(const std::string &path) { return decodeWith("convert " + shellQuote(path) + " -auto-orient -depth 8 ppm:-"); }

}  // namespace

TEST(TargaInterop, ReadsWhatNetpbmAndImageMagickWrite) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("pamtotga");
    VEK_REQUIRE_PEER("ppmtotga");
    TempDir dir;
    const Bytes pixels = testPixels();
    const std::string in = dir.path("in.ppm");
    writeFile(in, ppm(pixels));
    struct Case {
        const char *name;
        std::string command;  // writes out.tga
        int imageType;
        int origin;
    };
    const std::string out = dir.path("out.tga");
    const std::string to = " > " + shellQuote(out);
    const Case cases[] = {
        {"ppmtotga run-length", "ppmtotga -rgb " + shellQuote(in) + to, 10, 2},
        {"pamtotga plain", "pamtotga -rgb -norle " + shellQuote(in) + to, 2, 2},
        {"ImageMagick plain upper left", "convert " + shellQuote(in) + " -compress None -orient TopLeft " + shellQuote(out), 2, 0},
        {"ImageMagick run-length upper left", "convert " + shellQuote(in) + " -compress RLE -orient TopLeft " + shellQuote(out), 10, 0},
        {"ImageMagick 32-bit run-length upper left",
         "convert " + shellQuote(in) + " -alpha on -compress RLE -orient TopLeft " + shellQuote(out), 10, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.command), 0);
        const Bytes file = readFile(out);
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[2], c.imageType);
        ImageSize size{};
        int mode = 0, origin = -1;
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, &origin, out.c_str(), -1), 0);
        EXPECT_EQ(origin, c.origin);
        Read r = readRgb(out);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.size.x, kWidth);
        EXPECT_EQ(r.size.y, kHeight);
        EXPECT_EQ(planarToInterleaved(r.rgb, kWidth, kHeight), pixels);
    }
}

TEST(TargaInterop, ReadsImageMagicksLowerLeftFilesAsTheirOriginSays) {
    // ImageMagick marks these files lower left; read with that origin (as netpbm and ImageMagick's
    // own -auto-orient read them) they come out as the peers show them.
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("tgatoppm");
    TempDir dir;
    const std::string in = dir.path("in.ppm"), out = dir.path("out.tga");
    writeFile(in, ppm(testPixels()));
    for (const char *options : {"-compress None", "-compress RLE", "-depth 5 -compress None"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(run("convert " + shellQuote(in) + " " + options + " " + shellQuote(out)), 0);
        Read r = readRgb(out);
        ASSERT_EQ(r.status, 0);
        const Bytes ours = planarToInterleaved(r.rgb, kWidth, kHeight);
        const Bytes magick = magickOriented(out);
        const Bytes netpbm = decodeWith("tgatoppm " + shellQuote(out));
        ASSERT_EQ(magick.size(), ours.size());
        ASSERT_EQ(netpbm.size(), ours.size());
        // Five-bit channels widen to full scale; peers round where we replicate bits (at most 1 apart).
        const int tolerance = std::string(options).find("-depth 5") != std::string::npos ? 1 : 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            ASSERT_LE(std::abs(int(ours[i]) - int(magick[i])), tolerance) << "byte " << i;
            ASSERT_LE(std::abs(int(ours[i]) - int(netpbm[i])), tolerance) << "byte " << i;
        }
    }
}

TEST(TargaInterop, PeersReadWhatWeWrite) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("tgatoppm");
    TempDir dir;
    const Bytes pixels = testPixels();
    const Bytes image = interleavedToPlanar(pixels, kWidth, kHeight);
    const ImageSize size{kWidth, kHeight};
    const std::string out = dir.path("ours.tga");
    ASSERT_EQ(imageRUX_createFileFromRGB(out.c_str(), IMAGEFILE_TARGA, COLORMODE_RGB, &size, image.data(), 0), 0);
    EXPECT_EQ(decodeWith("tgatoppm " + shellQuote(out)), pixels);
    EXPECT_EQ(magickOriented(out), pixels);
}

/*
 * Checks the BMP codec against ImageMagick in both directions. Reading: convert turns a small
 * generated picture into BMP files, and the codec's pixels must equal ImageMagick's own decoding
 * of the same file. Writing: the codec produces the files and ImageMagick decodes them.
 * Comparisons are made in interleaved RGB, so planar pixels and palette indices are converted
 * before they are compared.
 */
#include <gtest/gtest.h>

#include "codecs/bmp/bmp.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// A 23x9 picture with a couple of hundred distinct colours, as a binary PPM.
Bytes testPicture(int &width, int &height) {
    // 23 pixels leave a remainder at the usual depths: 69 bytes of 24-bit pixels are padded to 72,
    // 23 bytes of 8-bit ones to 24, and a 4-bit row ends in half a byte.
    width = 23;
    height = 9;
    // The size is repeated here as text, so it has to change together with width and height.
    std::string head = "P6 23 9 255\n";
    Bytes ppm(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            ppm.push_back(uint8_t(x * 11));
            ppm.push_back(uint8_t(y * 28));
            // Wraps modulo 256 by the cast: x = 22, y = 8 gives 1232, stored as 208. The other two
            // channels stay below 256.
            ppm.push_back(uint8_t(x * y * 7));
        }
    return ppm;
}

// Looks the indices up in the palette, so that files compare by colour whatever the order of their
// palette entries.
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
    // mode is what readInfo must report, and it also picks the reader used below. The first
    // palette case turns compression off; run-length files have their own test.
    const Case cases[] = {
        {"-type TrueColor", COLORMODE_RGB},
        {"-compress None -type Palette", COLORMODE_256COLOR},
        {"-colors 16 -type Palette", COLORMODE_16COLOR},
        {"-monochrome", COLORMODE_MONOCHROME},
    };
    TempDir dir;
    int width, height;
    writeFile(dir.path("in.ppm"), testPicture(width, height));
    // The prefix chooses the kind of file: bmp3: asks for the Windows version 3 header, bmp:
    // leaves the version to ImageMagick.
    for (const char *prefix : {"bmp3:", "bmp:"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(prefix) + " " + c.options);
            const std::string out = dir.path("out.bmp");
            ASSERT_EQ(run("convert " + shellQuote(dir.path("in.ppm")) + " " + c.options + " " +
                          shellQuote(prefix + out) + " 2>&1"),
                      0);
            PeerImage peer;
            // The expected pixels come from the BMP file and not from in.ppm, because reducing to
            // 16 colours or to monochrome changes them.
            ASSERT_TRUE(magickDecode(out, peer));
            ImageSize size{};
            int mode = 0;
            ASSERT_EQ(callInfo(vek::bmp::readInfo, &size, &mode, nullptr, out.c_str(), IMAGEFILE_BMP), 0);
            EXPECT_EQ(mode, c.mode);
            EXPECT_EQ(size.x, width);
            EXPECT_EQ(size.y, height);
            if (c.mode == COLORMODE_RGB) {
                RgbRead r = readRgb(out);
                ASSERT_EQ(r.status, 0);
                EXPECT_EQ(planarToInterleaved(r.pixels, width, height), peer.rgb);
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

TEST(BmpInterop, ReadsImageMagicksRunLengthFiles) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    int width, height;
    writeFile(dir.path("in.ppm"), testPicture(width, height));
    const std::string out = dir.path("rle.bmp");
    ASSERT_EQ(run("convert " + shellQuote(dir.path("in.ppm")) + " -compress RLE -type Palette " +
                  shellQuote("bmp3:" + out) + " 2>&1"),
              0);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(out, peer));
    for (int packed : {0, 1}) {
        MapRead m = readMap(out, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(mapToInterleaved(m), peer.rgb);
    }
}

TEST(BmpInterop, ImageMagickReadsWhatWeWrite) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    int width, height;
    Bytes ppm = testPicture(width, height);
    // The pixels are the last 23 * 9 * 3 = 621 bytes, so counting back from the end skips the text
    // header without parsing it.
    const Bytes interleaved(ppm.end() - width * height * 3, ppm.end());
    const Bytes image = interleavedToPlanar(interleaved, width, height);
    const ImageSize size{width, height};
    const std::string out = dir.path("out.bmp");
    for (int mode : {COLORMODE_RGB, COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(callWriteRgb(vek::bmp::writeRgb, out.c_str(), IMAGEFILE_BMP, image.data(), &size, mode, 0, 0), 0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(out, peer));
        ASSERT_EQ(peer.width, width);
        ASSERT_EQ(peer.height, height);
        if (mode == COLORMODE_RGB) {
            EXPECT_EQ(peer.rgb, interleaved);
        } else if (mode == COLORMODE_GREYSCALE) {
            Bytes grey;
            for (size_t i = 0; i < interleaved.size(); i += 3) {
                // Weighted grey, rounded by adding 0.5: the pixel at (1, 1) is (11, 28, 7) and
                // gives 21.09, so 21. It is stored three times because ImageMagick's result is
                // compared as RGB.
                int g = int(0.30 * interleaved[i] + 0.59 * interleaved[i + 1] + 0.11 * interleaved[i + 2] + 0.5);
                grey.insert(grey.end(), 3, uint8_t(g));
            }
            EXPECT_EQ(peer.rgb, grey);
        } else {
            // The writer chooses the palette here, so there are no fixed colours to expect. This
            // branch shows only that both programs read the file alike, not how near it is to the
            // source.
            MapRead ours = readMap(out, 0);
            ASSERT_EQ(ours.status, 0);
            EXPECT_EQ(peer.rgb, mapToInterleaved(ours));
        }
    }
    // A map image with its own palette, in both palette depths.
    Bytes indices(size_t(width) * size_t(height));
    unsigned char red[16], green[16], blue[16];
    for (int i = 0; i < 16; ++i) red[i] = uint8_t(i * 17), green[i] = uint8_t(255 - i * 13), blue[i] = uint8_t(i * 5);
    // The remainder keeps indices within 0 to 12, matching the 13 entries passed to the writer: i
    // = 10 gives 72 % 13 = 7. The arrays hold 16 entries, but the last three are not used.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 7 + i / 5) % 13);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(callWriteMap(vek::bmp::writeMap, out.c_str(), IMAGEFILE_BMP, indices.data(), red, green, blue, 13, &size, mode, 0, 0),
                  0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(out, peer));
        Bytes expected;
        for (unsigned char i : indices) expected.insert(expected.end(), {red[i], green[i], blue[i]});
        EXPECT_EQ(peer.rgb, expected);
    }
}

// PCX files of ImageMagick and netpbm read by us, and ours read by them.
#include <gtest/gtest.h>

#include "codecs/pcx/pcx.h"
#include "tests/codecs/pcx/pcx_fixture.h"
#include "tests/support/map_read.h"
#include "tests/support/netpbm.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::pcx;

namespace {

// The width is odd and no multiple of 8, so 1-bit plane rows end in a partly used byte.
constexpr int kWidth = 23, kHeight = 9;

// Takes the last 23 * 9 * 3 = 621 bytes, which avoids parsing the text header. It relies on the
// samples being one byte each with nothing after them.
Bytes pixelsOf(const Bytes &ppm) { return Bytes(ppm.end() - kWidth * kHeight * 3, ppm.end()); }

// What both peers decode a file to; the two must agree.
Bytes peerPixels(const std::string &path) {
    // EXPECT is used throughout because the ASSERT macros need a function returning void. After a
    // failed decode the function still returns whatever magick.rgb holds.
    PeerImage magick, netpbm;
    EXPECT_TRUE(magickDecode(path, magick)) << path;
    EXPECT_TRUE(netpbmDecode("pcxtoppm", path, netpbm)) << path;
    EXPECT_EQ(magick.width, kWidth);
    EXPECT_EQ(magick.height, kHeight);
    EXPECT_EQ(magick.rgb, netpbm.rgb);
    return magick.rgb;
}

}  // namespace

TEST(PcxInterop, ReadsWhatThePeersWrite) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("ppmtopcx");
    VEK_REQUIRE_PEER("pcxtoppm");
    struct Case {
        const char *name;
        int colours;
        std::string command;  // IN and OUT stand for the files
        int mode, bits, planes;
    };
    // The modes follow the stored depth and not the number of colours: the 16-colour file from
    // ImageMagick has 8 bits per pixel and is therefore reported as 256 colours.
    const Case cases[] = {
        {"netpbm, 16 colours in four planes", 16, "ppmtopcx IN > OUT", COLORMODE_16COLOR, 1, 4},
        {"netpbm, 16 colours packed 4 bits", 16, "ppmtopcx -packed IN > OUT", COLORMODE_16COLOR, 4, 1},
        {"netpbm, 200 colours", 200, "ppmtopcx IN > OUT", COLORMODE_256COLOR, 8, 1},
        {"ImageMagick, 16 colours", 16, "convert IN -colors 16 OUT", COLORMODE_256COLOR, 8, 1},
        {"ImageMagick, 200 colours", 200, "convert IN -type palette OUT", COLORMODE_256COLOR, 8, 1},
    };
    TempDir dir;
    const std::string in = dir.path("in.ppm"), out = dir.path("out.pcx");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(in, fewColourPpm(kWidth, kHeight, c.colours));
        std::string command = c.command;
        // Only the first match is replaced, so a new command must name each placeholder once, with
        // no capital IN or OUT before it.
        command.replace(command.find("IN"), 2, shellQuote(in));
        command.replace(command.find("OUT"), 3, shellQuote(out));
        ASSERT_EQ(run(command + " 2>/dev/null"), 0);
        const Bytes file = readFile(out);
        ASSERT_GE(file.size(), 128u);
        // Confirms that the peer really wrote the layout this case is meant to cover; otherwise
        // the test could pass without reading it.
        EXPECT_EQ(file[3], c.bits);
        EXPECT_EQ(file[65], c.planes);
        const Bytes expected = peerPixels(out);
        // Ties the peers' result to the source picture, so the comparison further down is against
        // the true colours.
        EXPECT_EQ(expected, pixelsOf(fewColourPpm(kWidth, kHeight, c.colours)));
        ImageSize size{};
        int mode = 0;
        ASSERT_EQ(callInfo(vek::pcx::readInfo, &size, &mode, nullptr, out.c_str(), 5), 0);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(size.x, kWidth);
        EXPECT_EQ(size.y, kHeight);
        for (int packed : {0, 1}) {
            MapRead m = readPcx(out, packed);
            ASSERT_EQ(m.status, 0);
            // Colours are compared instead of indices, since a peer may order its palette as it
            // likes.
            EXPECT_EQ(m.colours(), expected);
        }
    }
}

TEST(PcxInterop, RefusesTheTrueColourFilesOfThePeers) {
    VEK_REQUIRE_PEER("ppmtopcx");
    TempDir dir;
    const std::string in = dir.path("in.ppm"), out = dir.path("out.pcx");
    writeFile(in, fewColourPpm(kWidth, kHeight, 200));
    // With this option the file holds 24 bits per pixel, which the reader has to refuse without
    // handing over an image.
    ASSERT_EQ(run("ppmtopcx -24bit " + shellQuote(in) + " > " + shellQuote(out) + " 2>/dev/null"), 0);
    MapRead m = readPcx(out);
    EXPECT_EQ(m.status, IMAGE_ERR_BAD_FORMAT);
    EXPECT_TRUE(m.imageNull);
}

TEST(PcxInterop, ThePeersReadWhatWeWrite) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("pcxtoppm");
    TempDir dir;
    const std::string out = dir.path("ours.pcx");
    const ImageSize size{kWidth, kHeight};
    // A map image with a palette of its own, both depths.
    Bytes indices(size_t(kWidth) * kHeight);
    unsigned char red[16], green[16], blue[16];
    for (int i = 0; i < 16; ++i) red[i] = uint8_t(i * 17), green[i] = uint8_t(255 - i * 13), blue[i] = uint8_t(i * 5);
    // The remainder keeps the indices in 0 to 12, matching the 13 colours passed to writeMap. The
    // i / 5 term shifts the pattern so that it does not simply repeat every 13 pixels.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 7 + i / 5) % 13);
    Bytes expected;
    for (unsigned char i : indices) expected.insert(expected.end(), {red[i], green[i], blue[i]});
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(callWriteMap(vek::pcx::writeMap, out.c_str(), 5, indices.data(), red, green, blue, 13, &size, mode, 0, 0), 0);
        EXPECT_EQ(peerPixels(out), expected);
    }
    // True colour: the peers see the palette colours of the indices we wrote.
    const Bytes interleaved = pixelsOf(fewColourPpm(kWidth, kHeight, 60));
    // writeRgb takes the red, green and blue planes one after the other, while a PPM interleaves
    // them.
    const Bytes planar = interleavedToPlanar(interleaved, kWidth, kHeight);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(callWriteRgb(vek::pcx::writeRgb, out.c_str(), 5, planar.data(), &size, mode, 0, 0), 0);
        MapRead ours = readPcx(out);
        ASSERT_EQ(ours.status, 0);
        // Sixty colours cannot all survive in 16 entries, so the source picture is no yardstick
        // here; what counts is that the peers and our reader see the same colours in the file.
        EXPECT_EQ(peerPixels(out), ours.colours());
        if (mode == COLORMODE_GREYSCALE) {
            Bytes grey;
            for (size_t i = 0; i < interleaved.size(); i += 3) {
                // Adding 0.5 before the cut to int rounds to nearest: pure red gives 76.5 + 0.5 =
                // 77. Grey is the one mode here whose result is checked against the source pixels.
                const int g = int(0.30 * interleaved[i] + 0.59 * interleaved[i + 1] + 0.11 * interleaved[i + 2] + 0.5);
                grey.insert(grey.end(), 3, uint8_t(g));
            }
            EXPECT_EQ(ours.colours(), grey);
        }
    }
}

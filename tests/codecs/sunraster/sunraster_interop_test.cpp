// Sun Raster files of netpbm and ImageMagick read by us, and ours read by them.
#include <gtest/gtest.h>

#include "codecs/sunraster/sunraster.h"
#include "tests/codecs/sunraster/sunraster_fixture.h"
#include "tests/support/map_read.h"
#include "tests/support/netpbm.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::sunraster;

namespace {

// The odd width makes rows need padding to an even length: 23 bytes at 8 bits a pixel, and (23 +
// 7) / 8 = 3 bytes at 1 bit, each gain one pad byte in the file.
constexpr int kWidth = 23, kHeight = 9;

// What the peers decode a file to. ImageMagick is asked about plain files only: it ends
// netpbm's run-length files early.
Bytes peerPixels(const std::string &path, bool plain = true) {
    PeerImage netpbm;
    EXPECT_TRUE(netpbmDecode("rasttopnm", path, netpbm)) << path;
    EXPECT_EQ(netpbm.width, kWidth);
    EXPECT_EQ(netpbm.height, kHeight);
    if (plain) {
        PeerImage magick;
        EXPECT_TRUE(magickDecode(path, magick)) << path;
        EXPECT_EQ(magick.rgb, netpbm.rgb);
    }
    return netpbm.rgb;
}

std::string pnmHeader(const char *magic) {
    return std::string(magic) + " " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
}

// A grey picture (PGM) and a black-and-white one (PBM, 1 = black) of the test size.
Bytes greyPgm() {
    const std::string head = pnmHeader("P5") + "255\n";
    Bytes b(head.begin(), head.end());
    // 7 is odd, so the 207 products stay distinct modulo 256; pixel 128 gives 896 mod 256 = 0x80,
    // the value of the run-length escape byte.
    for (int i = 0; i < kWidth * kHeight; ++i) b.push_back(uint8_t(i * 7));
    return b;
}
Bytes bilevelPbm() {
    const std::string head = pnmHeader("P4");
    Bytes b(head.begin(), head.end());
    // PBM packs eight pixels to a byte, the leftmost in the top bit. Row 0 is 5A 5B 58, and the
    // lowest bit of each third byte lies beyond the 23 pixels.
    for (int y = 0; y < kHeight; ++y)
        for (int k = 0; k < (kWidth + 7) / 8; ++k) b.push_back(uint8_t(0x5A ^ (y * 29) ^ k));
    return b;
}

}  // namespace

TEST(SunRasterInterop, ReadsWhatThePeersWrite) {
    VEK_REQUIRE_PEER("pnmtorast");
    VEK_REQUIRE_PEER("rasttopnm");
    VEK_REQUIRE_PEER("convert");
    struct Case {
        const char *name;
        Bytes picture;
        std::string command;  // IN and OUT stand for the files
        uint32_t depth, type;
    };
    const Case cases[] = {
        {"netpbm, 200 colours, run-length", fewColourPpm(kWidth, kHeight, 200), "pnmtorast IN > OUT", 8, 2},
        {"netpbm, 200 colours, plain", fewColourPpm(kWidth, kHeight, 200), "pnmtorast -standard IN > OUT", 8, 1},
        {"netpbm, grey, run-length", greyPgm(), "pnmtorast IN > OUT", 8, 2},
        {"netpbm, bilevel without map, run-length", bilevelPbm(), "pnmtorast IN > OUT", 1, 2},
        {"netpbm, bilevel without map, plain", bilevelPbm(), "pnmtorast -standard IN > OUT", 1, 1},
        {"ImageMagick, 200 colours", fewColourPpm(kWidth, kHeight, 200), "convert IN -type palette sun:OUT", 8, 1},
    };
    TempDir dir;
    const std::string in = dir.path("in.pnm"), out = dir.path("out.rs");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(in, c.picture);
        std::string command = c.command;
        // Each command must hold both words, as replace throws when find returns npos. A prefix
        // such as sun: stays outside the quotes and the shell joins it to the path.
        command.replace(command.find("IN"), 2, shellQuote(in));
        command.replace(command.find("OUT"), 3, shellQuote(out));
        ASSERT_EQ(run(command + " 2>/dev/null"), 0);
        const Bytes file = readFile(out);
        ASSERT_GE(file.size(), 32u);
        // Depth and type are big-endian words at offsets 12 and 20, so their low bytes are at 15
        // and 23. Checking them shows that the peer wrote the variant the case is named for.
        EXPECT_EQ(file[15], c.depth);
        EXPECT_EQ(file[23], c.type);
        const Bytes expected = peerPixels(out, c.type == 1);
        for (int packed : {0, 1}) {
            MapRead m = readSun(out, packed);
            ASSERT_EQ(m.status, 0);
            EXPECT_EQ(m.size.x, kWidth);
            EXPECT_EQ(m.size.y, kHeight);
            // Colours are compared, not indices, so the order of palette entries is free to differ
            // from the peer's.
            EXPECT_EQ(m.colours(), expected);
        }
    }
}

TEST(SunRasterInterop, TheTrueColourFilesOfThePeersAreTrueColourWithoutAMap) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string in = dir.path("in.ppm"), out = dir.path("out.rs");
    writeFile(in, fewColourPpm(kWidth, kHeight, 200));
    // The 200 colours would fit a palette, so -type truecolor is needed to get a file without one.
    ASSERT_EQ(run("convert " + shellQuote(in) + " -type truecolor " + shellQuote("sun:" + out) + " 2>/dev/null"), 0);
    EXPECT_EQ(readSun(out).status, IMAGE_ERR_BAD_FORMAT);
    int mode = 0;
    EXPECT_EQ(callInfo(vek::sunraster::readInfo, nullptr, &mode, nullptr, out.c_str(), 10), 0);
    EXPECT_EQ(mode, COLORMODE_RGB);
}

TEST(SunRasterInterop, ThePeersReadWhatWeWrite) {
    VEK_REQUIRE_PEER("rasttopnm");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string out = dir.path("ours.rs");
    const ImageSize size{kWidth, kHeight};
    Bytes indices(size_t(kWidth) * kHeight);
    unsigned char red[40], green[40], blue[40];
    for (int i = 0; i < 40; ++i) red[i] = uint8_t(i * 6), green[i] = uint8_t(255 - i * 5), blue[i] = uint8_t(i * i);
    // Indices stay below 37, the count passed to the writer, so the last three table entries are
    // never used.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 7 + i / 5) % 37);
    Bytes expected;
    for (unsigned char i : indices) expected.insert(expected.end(), {red[i], green[i], blue[i]});
    ASSERT_EQ(callWriteMap(vek::sunraster::writeMap, out.c_str(), 10, indices.data(), red, green, blue, 37, &size, COLORMODE_256COLOR, 0, 0),
              0);
    EXPECT_EQ(peerPixels(out), expected);

    const Bytes ppm = fewColourPpm(kWidth, kHeight, 90);
    // The pixels are the last 23 * 9 * 3 = 621 bytes, so counting from the end avoids parsing the
    // header.
    const Bytes planar = interleavedToPlanar(Bytes(ppm.end() - kWidth * kHeight * 3, ppm.end()), kWidth, kHeight);
    for (int mode : {COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(callWriteRgb(vek::sunraster::writeRgb, out.c_str(), 10, planar.data(), &size, mode, 0, 0), 0);
        MapRead ours = readSun(out);
        ASSERT_EQ(ours.status, 0);
        // Both modes may change the colours, so the reference is our own reading of the file and
        // not the input.
        EXPECT_EQ(peerPixels(out), ours.colours());
    }
}

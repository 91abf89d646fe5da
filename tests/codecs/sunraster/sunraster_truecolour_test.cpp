// 24- and 32-bit Sun Raster files: blue-green-red and (type 3) red-green-blue orders, plain and
// run-length; read through the plug-in entry points, written by the picture API's writer, against
// ImageMagick and netpbm both ways.
#include <gtest/gtest.h>

#include <random>

#include "core/bytes.h"
#include "tests/codecs/sunraster/sunraster_fixture.h"
#include "tests/support/codec_kit.h"
#include "tests/support/netpbm.h"
#include "tests/support/picture_codec.h"
#include "tests/support/reader_checks.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::sunraster;

namespace {

// The plug-in RGB read, row-planar, through the kit (which also checks what it hands over).
kit::Image readRgb(const std::string &path) { return kit::read(kit::Read::Rgb, path, IMAGEFILE_SUNRASTER, {}); }

int writePicture(const VekPicture &p, const std::string &path, int compression = VEK_COMPRESSION_DEFAULT) {
    VekWriteOptions options;
    // The defaults go in first, so that they do not overwrite the type and compression set below.
    vekPicture_initWriteOptions(&options);
    options.type = IMAGEFILE_SUNRASTER;
    options.compression = compression;
    return vekPicture_write(&p, path.c_str(), &options);
}

// At 24 bits a row is 37 * 3 = 111 bytes, an odd count that takes a pad byte in the file. The 333
// pixels leave room for more than the 256 colours a palette can hold.
constexpr int kWidth = 37, kHeight = 9;

}  // namespace

TEST(SunRasterTrueColour, ReadsEachDepthOrderAndCoding) {
    // A 24-bit row here is three samples and a pad byte; a 32-bit row needs no pad, but has a
    // leading byte, 7, that must not reach the result. The sample 0x80 stands as it is in plain
    // data, while the run-length case stores it as 0x80 0, so the second row 9, 0x80, 0, 200, 0
    // decodes to 9, 0x80, 200 and the pad.
    struct Case {
        const char *name;
        Fixture file;
    };
    // Two pixels, (1, 2, 3) and (200, 0x80, 9), a row each.
    const Case cases[] = {
        {"24 bits", {.width = 1, .height = 2, .depth = 24, .data = {3, 2, 1, 0, 9, 0x80, 200, 0}}},
        {"24 bits, red first", {.width = 1, .height = 2, .depth = 24, .type = 3, .data = {1, 2, 3, 0, 200, 0x80, 9, 0}}},
        {"32 bits", {.width = 1, .height = 2, .depth = 32, .data = {7, 3, 2, 1, 7, 9, 0x80, 200}}},
        {"32 bits, red first", {.width = 1, .height = 2, .depth = 32, .type = 3, .data = {7, 1, 2, 3, 7, 200, 0x80, 9}}},
        {"24 bits, run-length", {.width = 1, .height = 2, .depth = 24, .type = 2, .data = {3, 2, 1, 0, 9, 0x80, 0, 200, 0}}},
    };
    TempDir dir;
    const std::string path = dir.path("t.rs");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, makeSun(c.file));
        ImageSize size{};
        int mode = 0;
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), IMAGEFILE_SUNRASTER), 0);
        EXPECT_EQ(mode, COLORMODE_RGB);
        const kit::Image r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        // With one pixel to a row, row-planar order is the same as pixel order.
        EXPECT_EQ(r.pixels, (Bytes{1, 2, 3, 200, 0x80, 9}));
        EXPECT_EQ(readSun(path).status, IMAGE_ERR_BAD_FORMAT);  // no palette to give
    }
}

TEST(SunRasterTrueColour, RunLengthCodingOfTheTextbookCases) {
    struct Case {
        const char *name;
        Bytes in, coded;
    };
    // The count byte is the run length less one. A run costs three bytes, so a pair of 5s is
    // cheaper plain, but a pair of 0x80 is not, since each alone takes two bytes. The longest run
    // is 255 + 1 = 256, which leaves one of the 257 bytes to be stored plain.
    const Case cases[] = {
        {"plain bytes", {1, 2, 3}, {1, 2, 3}},
        {"a run of three", {5, 5, 5, 1}, {0x80, 2, 5, 1}},
        {"a pair stays plain", {5, 5}, {5, 5}},
        {"one escape byte", {0x80}, {0x80, 0}},
        {"two escape bytes", {0x80, 0x80}, {0x80, 1, 0x80}},
        {"a run of 257", Bytes(257, 9), {0x80, 255, 9, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The worst case is a lone 0x80, which doubles, so twice the input is enough room; the
        // returned length then cuts the buffer to what was written.
        Bytes out(2 * c.in.size());
        out.resize(vek::sunraster::encodeRun(out.data(), c.in.data(), c.in.size()));
        EXPECT_EQ(out, c.coded);
    }
}

TEST(SunRasterTrueColour, ThePictureWriterWritesPlainAndRunLengthRowsReadBackExactly) {
    TempDir dir;
    for (int compression : {VEK_COMPRESSION_DEFAULT, VEK_COMPRESSION_RLE}) {
        SCOPED_TRACE(compression);
        PictureOwner picture = patternPicture(kWidth, kHeight, VEK_LAYOUT_RGB);
        for (int y = 0; y < 3; ++y) std::memset(picture.row(y), 0x80, 30);  // runs and escape bytes
        const std::string path = dir.path("ours.rs");
        ASSERT_EQ(writePicture(*picture, path, compression), 0);
        const Bytes file = readFile(path);
        EXPECT_EQ(getBe32(file.data() + 12), 24u);
        EXPECT_EQ(getBe32(file.data() + 20), compression == VEK_COMPRESSION_RLE ? 2u : 1u);
        // The rows start right behind the 32 header bytes, as a true-colour file has no colour
        // map; for run-length rows this is the coded length, not the size of the decoded rows.
        EXPECT_EQ(getBe32(file.data() + 16), file.size() - 32);  // the rows' length as stored
        const kit::Image back = readRgb(path);
        ASSERT_EQ(back.status, 0);
        EXPECT_EQ(planarToInterleaved(back.pixels, kWidth, kHeight), samplesOf(*picture));
    }
    // Pictures with alpha are laid over the background first; palettes go as 8-bit files.
    const PictureOwner rgba = patternPicture(kWidth, kHeight, VEK_LAYOUT_RGBA);
    ASSERT_EQ(writePicture(*rgba, dir.path("rgba.rs")), 0);
    EXPECT_EQ(getBe32(readFile(dir.path("rgba.rs")).data() + 12), 24u);
    PictureOwner indexed = patternPicture(kWidth, kHeight, VEK_LAYOUT_INDEXED);
    // With 256 entries any 8-bit index lies inside the palette.
    indexed->paletteCount = 256;
    ASSERT_EQ(writePicture(*indexed, dir.path("map.rs")), 0);
    EXPECT_EQ(getBe32(readFile(dir.path("map.rs")).data() + 12), 8u);
}

TEST(SunRasterTrueColour, ImageMagickAndNetpbmBothWays) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("pnmtorast");
    VEK_REQUIRE_PEER("rasttopnm");
    TempDir dir;
    const std::string ppm = dir.path("in.ppm");
    // More than 256 colours, so that the peers write true colour.
    Bytes noise(size_t(kWidth) * kHeight * 3);
    std::mt19937 random(11);
    // mt19937 gives the same sequence for a seed on every platform, so the picture is the same in
    // each run; the cast keeps the low byte.
    for (unsigned char &b : noise) b = uint8_t(random());
    const PictureOwner rgb = pictureOf(kWidth, kHeight, VEK_LAYOUT_RGB, noise);
    writeFile(ppm, bytesOf("P6 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 255\n", noise));
    const std::string in = shellQuote(ppm);
    for (const std::string &command : {"convert " + in + " sun:{out}", "pnmtorast -rle " + in + " > {out}",
                                      "pnmtorast -standard " + in + " > {out}"}) {
        SCOPED_TRACE(command);
        const std::string path = writtenBy(dir, "peer.rs", command);
        ASSERT_FALSE(path.empty());
        const uint32_t depth = getBe32(readFile(path).data() + 12);
        // Either depth is accepted from the peers, but 8 would mean a palette file and leave the
        // true-colour reader untested.
        EXPECT_TRUE(depth == 24 || depth == 32) << depth;
        const kit::Image r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(planarToInterleaved(r.pixels, kWidth, kHeight), samplesOf(*rgb));
    }
    for (int compression : {VEK_COMPRESSION_DEFAULT, VEK_COMPRESSION_RLE}) {
        SCOPED_TRACE(compression);
        ASSERT_EQ(writePicture(*rgb, dir.path("ours.rs"), compression), 0);
        PeerImage netpbm, magick;
        ASSERT_TRUE(netpbmDecode("rasttopnm", dir.path("ours.rs"), netpbm));
        EXPECT_EQ(netpbm.rgb, samplesOf(*rgb));
        // Run-length files go to rasttopnm alone; ImageMagick is asked about plain ones.
        if (compression == VEK_COMPRESSION_DEFAULT) {
            ASSERT_TRUE(magickDecode(dir.path("ours.rs"), magick));
            EXPECT_EQ(magick.rgb, samplesOf(*rgb));
        }
    }
}

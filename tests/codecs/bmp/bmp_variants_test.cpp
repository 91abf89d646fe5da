// BMP files as other programs write them: RLE8 and RLE4, 16- and 32-bit bit fields, the later
// information headers and the 12-byte header, hand-built and from ImageMagick and netpbm. The
// codec test kit runs on the hand-built kinds too (bmp_kit_test.cpp).
#include <gtest/gtest.h>

#include "codecs/bmp/bmp.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/codecs/bmp/bmp_variants.h"
#include "tests/support/reader_checks.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

using Palette = std::vector<std::array<unsigned char, 3>>;

// Reads through both readers: map plain and packed must agree (checked here), RGB as it comes.
struct Both {
    // Filled by the plain read alone; the packed read is compared with it in readBoth and then
    // dropped.
    MapRead map;
    RgbRead rgb;
};
// Expectations made here fail the calling test but do not stop it, so a caller still has to assert
// the status before it uses the pixels or the palette.
Both readBoth(const std::string &path) {
    Both b{readMap(path, 0), readRgb(path)};
    MapRead packed = readMap(path, 1);
    EXPECT_EQ(packed.status, b.map.status);
    EXPECT_EQ(packed.pixels, b.map.pixels);
    // A read that fails must leave handed false. After a success nothing is asked of handed here,
    // since the callers look at the pixels themselves.
    EXPECT_TRUE(b.map.status == 0 || !b.map.handed);
    EXPECT_TRUE(packed.status == 0 || !packed.handed);
    EXPECT_TRUE(b.rgb.status == 0 || !b.rgb.handed);
    return b;
}

// The mode starts at 0 and the status is dropped unless asked for, so a caller that expects a
// failure must pass status to see it. A size left null is replaced by a local one, so readInfo has
// a place to write either way.
int infoMode(const std::string &path, ImageSize *size = nullptr, int *status = nullptr) {
    int mode = 0;
    ImageSize ignored{};
    const int s = callInfo(vek::bmp::readInfo, size ? size : &ignored, &mode, nullptr, path.c_str(), IMAGEFILE_BMP);
    if (status) *status = s;
    return mode;
}

// Row-planar RGB of (r, g, b) pixels given top row first.
Bytes planar(int width, const std::vector<std::array<int, 3>> &pixels) {
    // Three bytes per pixel. The width must not be 0 and must divide the number of pixels, since
    // the row count below is their quotient.
    Bytes out(pixels.size() * 3);
    const size_t rows = pixels.size() / size_t(width);
    // Each row is its red bytes, then its green, then its blue. With width 5, the green byte of
    // pixel 2 in row 1 lands at 1 * 15 + 1 * 5 + 2 = 22.
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < size_t(width); ++x)
            for (size_t c = 0; c < 3; ++c) out[y * 3 * width + c * width + x] = uint8_t(pixels[y * width + x][c]);
    return out;
}

// Looks each pixel's index up in the three colour tables and gives interleaved red, green, blue in
// pixel order. That is the layout of the peer's decoding, so palettes numbered differently still
// compare equal when the colours match.
Bytes throughPalette(const MapRead &m) {
    Bytes out;
    for (unsigned char i : m.pixels) out.insert(out.end(), {m.red[i], m.green[i], m.blue[i]});
    return out;
}

}  // namespace

// Decoding by hand: row 0 is 7 7 7 then the absolute 1 2 3. Row 1 starts with 9 9, and the delta
// (2 right, 1 up) moves from column 2 to column 4 of row 2, where a single 5 is written. The line
// end leads to row 3, six times 4. Pixels the delta or a line end skips are index 0.
TEST(BmpVariants, Rle8RunsAbsoluteRunsDeltasAndLineEnds) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    // The palette follows the information header, so it starts at byte 54, 122 or 138 for these
    // sizes. A reader that assumed 40 bytes would take colours from inside the longer headers.
    for (uint32_t infoSize : {40u, 108u, 124u}) {
        SCOPED_TRACE(infoSize);
        const Bytes data = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 2, 2, 1, 1, 5, 0, 0, 6, 4, 0, 1};
        writeFile(path, makeVariant(runLength(8, 6, 4, data, infoSize)));
        ImageSize size{};
        EXPECT_EQ(infoMode(path, &size), COLORMODE_256COLOR);
        EXPECT_EQ(size.x, 6);
        EXPECT_EQ(size.y, 4);
        Both b = readBoth(path);
        ASSERT_EQ(b.map.status, 0);
        EXPECT_EQ(b.map.count, 256);
        // Top row first, while the data is coded from the bottom row up: the first run, 7 7 7,
        // stands in the last row here.
        EXPECT_EQ(b.map.pixels, (Bytes{4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 5, 0, 9, 9, 0, 0, 0, 0, 7, 7, 7, 1, 2, 3}));
        // Entry 9 is (153, 174, 67). Its three values differ, so a swap of the blue, green, red
        // order used in the file would show.
        EXPECT_EQ(b.map.red[9], 17 * 9);
        EXPECT_EQ(b.map.green[9], 255 - 81);
        EXPECT_EQ(b.map.blue[9], 40 + 27);
        EXPECT_EQ(b.rgb.status, IMAGE_ERR_BAD_FORMAT);  // a palette file: the map reader's
    }
}

// RLE4 nibbles and absolute runs of odd length; runs past a row or the last row clipped.
TEST(BmpVariants, RunLengthRunsAreClippedToTheirRowAndThePicture) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    struct Case {
        const char *name;
        int bits, width, height;
        Bytes data;
        // The expected indices with the top row first, the reverse of the row order in data.
        Bytes topFirst;
    };
    // In the first case 7 x 0x12 alternates to 1 2 1 2 1 2 1. The absolute run of 5 nibbles fills
    // 3 bytes plus one of padding, giving 3 4 5 6 7, and the run of 4 from 0xAB has room for just
    // 10 11. In the 9-pixel run case the row takes four 6s, the 7 after it is dropped as well, and
    // the next row begins only at the line end.
    const Case cases[] = {
        {"RLE4 nibbles, an absolute run of 5 padded to a word, a clipped run", 4, 7, 3,
         {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 4, 0xAB, 0, 0, 2, 0xCD, 0, 1},
         {12, 13, 0, 0, 0, 0, 0, 3, 4, 5, 6, 7, 10, 11, 1, 2, 1, 2, 1, 2, 1}},
        // 3 nibbles in 2 bytes need no padding, nor do 7 in 4.
        {"RLE4 absolute runs of 3 and 7", 4, 7, 2, {0, 3, 0x12, 0x30, 4, 0xF0, 0, 0, 0, 7, 0x9A, 0xBC, 0xDE, 0xF0, 0, 1},
         {9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 15, 0, 15, 0}},
        {"an RLE4 run of 1 takes the high nibble", 4, 3, 1, {1, 0x5A, 2, 0x6B, 0, 1}, {5, 6, 11}},
        {"a run past the row end does not wrap", 8, 4, 2, {9, 6, 1, 7, 0, 0, 2, 3, 0, 1}, {3, 3, 0, 0, 6, 6, 6, 6}},
        {"an absolute run past the row end", 8, 3, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {1, 2, 3}},
        {"a delta right past the row end", 8, 4, 2, {1, 8, 0, 2, 10, 0, 2, 3, 0, 0, 1, 5, 0, 1},
         {5, 0, 0, 0, 8, 0, 0, 0}},
        {"a delta past the last row, then more runs", 8, 4, 3, {4, 1, 0, 2, 0, 5, 2, 9, 0, 0, 3, 3, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"a delta past the last row, then the data end", 8, 2, 3, {2, 1, 0, 2, 1, 200}, {0, 0, 0, 0, 1, 1}},
        {"line ends past the last row", 8, 2, 1, {2, 4, 0, 0, 0, 0, 0, 0, 3, 3, 0, 1}, {4, 4}},
        {"end of bitmap at once", 8, 3, 2, {0, 1}, {0, 0, 0, 0, 0, 0}},
        {"a delta within the row", 8, 5, 1, {1, 2, 0, 2, 2, 0, 1, 3, 0, 1}, {2, 0, 0, 3, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, makeVariant(runLength(c.bits, c.width, c.height, c.data)));
        // The mode follows the depth in the header, not the indices in use, so the 4-bit cases are
        // 16 colours even where few of them occur.
        EXPECT_EQ(infoMode(path), c.bits == 4 ? COLORMODE_16COLOR : COLORMODE_256COLOR);
        Both b = readBoth(path);
        ASSERT_EQ(b.map.status, 0);
        // 16 or 256 entries, the full palette that runLength writes for the depth.
        EXPECT_EQ(b.map.count, 1 << c.bits);
        EXPECT_EQ(b.map.pixels, c.topFirst);
    }
}

// The data ending before the end-of-bitmap mark: a picture complete to its last row reads (some
// writers leave the mark out); one that is not is corrupt.
TEST(BmpVariants, DataEndingBeforeTheEndOfBitmapMark) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    struct Case {
        const char *name;
        int bits, width, height;
        Bytes data;
        // Expected both from the map readers and from the conversion to RGB, which must not accept
        // a picture the map reader refuses, or the other way round.
        int status;
    };
    // What counts is whether the last row was finished. Two pixels complete a row of width 2
    // without any mark, but leave a row of width 3 short. In the last case plain rows are labelled
    // RLE4: read as pairs they are (0xAB, 0xCD), (0xEF, 0), (0x01, 0x23) and so on. No pair starts
    // with 0, so there is no line end and the decoder never leaves the first of the three rows.
    const Case cases[] = {
        {"after the last row's end of line", 8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0}, 0},
        {"with the last row full", 8, 2, 2, {2, 1, 0, 0, 2, 2}, 0},
        {"with the last row short", 8, 3, 2, {3, 1, 0, 0, 2, 2}, IMAGE_ERR_CORRUPT},
        {"after the first of two rows", 8, 2, 2, {2, 1, 0, 0}, IMAGE_ERR_CORRUPT},
        {"with one byte left", 8, 2, 2, {2, 1, 0, 0, 1}, IMAGE_ERR_CORRUPT},
        {"inside an absolute run", 8, 4, 1, {0, 4, 1, 2}, IMAGE_ERR_CORRUPT},
        {"inside an absolute RLE4 run", 4, 4, 1, {0, 4, 0x12}, IMAGE_ERR_CORRUPT},
        {"after a delta escape", 8, 2, 2, {2, 1, 0, 2}, IMAGE_ERR_CORRUPT},
        {"nothing at all", 8, 2, 2, {}, IMAGE_ERR_CORRUPT},
        {"uncompressed rows", 4, 5, 3, {0xAB, 0xCD, 0xEF, 0, 0x01, 0x23, 0x4F, 0, 0x56, 0x78, 0x9F, 0}, IMAGE_ERR_CORRUPT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, makeVariant(runLength(c.bits, c.width, c.height, c.data)));
        // Scoped to one case, so the buffer that the RGB read hands over has to be freed before
        // the end of the loop body.
        LeakCheck leaks;
        Both b = readBoth(path);
        EXPECT_EQ(b.map.status, c.status);
        // Starts as null so that the test can tell whether a buffer was handed over, and free it
        // only then.
        unsigned char *rgb = nullptr;
        ImageSize size{};
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_BMP, nullptr, 0), c.status);
        if (rgb) vekImage_freeImage(rgb, &size, IMAGEFORMAT_RGB);
    }
}

TEST(BmpVariants, RunLengthDataMustBeAbleToWriteThePicture) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    // Two encoded runs write at most 510 pixels.
    writeFile(path, makeVariant(runLength(8, 510, 1, {255, 1, 255, 2})));
    // 255 + 255 = 510 pixels fill the one row exactly, and no end-of-bitmap mark follows. This is
    // the largest picture these four bytes can give.
    MapRead m = readMap(path, 0);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels[0], 1);
    EXPECT_EQ(m.pixels[509], 2);
    // One pixel wider with the same four bytes: 511 is more than the 510 they can write, so the
    // picture cannot be completed.
    writeFile(path, makeVariant(runLength(8, 511, 1, {255, 1, 255, 2})));
    EXPECT_EQ(readMap(path, 0).status, IMAGE_ERR_CORRUPT);
    // A huge picture over a few bytes costs nothing, through every entry point.
    for (int bits : {4, 8}) {
        // 60000 x 60000 is 3,600,000,000 pixels, past the range of a signed 32-bit number,
        // described by ten bytes of data. The negative height asks for the top row first and must
        // be refused just the same.
        for (int32_t height : {60000, -60000}) {
            SCOPED_TRACE(bits);
            writeFile(path, makeVariant(runLength(bits, 60000, height, {0, 0, 4, 1, 0, 2, 9, 9, 0, 1})));
            LeakCheck leaks;
            // Has to exist before the reads, so that the requests they make are the ones measured.
            LargestRequest memory;
            Both b = readBoth(path);
            EXPECT_EQ(b.map.status, IMAGE_ERR_CORRUPT);
            unsigned char *rgb = nullptr;
            ImageSize size{};
            EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_BMP, nullptr, 0), IMAGE_ERR_CORRUPT);
            EXPECT_EQ(rgb, nullptr);
            // No single request may reach 65536 bytes. A buffer sized from the header's width and
            // height would be far beyond that, so the refusal must come before the picture is
            // allocated.
            EXPECT_LT(memory.largest, size_t(1) << 16);
        }
    }
    // The pixel data offset past the end of the file.
    Bytes file = makeVariant(runLength(8, 2, 2, {0, 1}));
    // Byte 10 holds the pixel data offset, after the two letters, the file size and four reserved
    // bytes. One past the file size is the smallest offset that lies beyond the end.
    vek::putLe32(&file[10], uint32_t(file.size() + 1));
    writeFile(path, file);
    EXPECT_EQ(readMap(path, 0).status, IMAGE_ERR_READ);
}

TEST(BmpVariants, MaskedPixelsScaleEachChannelByRepeatingItsBits) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    struct Case {
        const char *name;
        VariantLayout layout;
        // Full 8-bit colours with the top row first. The layouts store the bottom row first, so
        // the second row of rows16 and rows32 opens each of these lists.
        std::vector<std::array<int, 3>> topFirst;
    };
    const std::vector<std::vector<uint32_t>> rows16 = {{0x7C00, 0x03E0, 0x001F}, {0x1234, 0xFFFF, 0}};
    const std::vector<std::vector<uint32_t>> rows32 = {{0x80FF0000, 0x4000FF00, 0x000000FF},
                                                       {0x12345678, 0, 0xFFFFFFFF}};
    // The pixel 0x1234 shows the scaling. As 5-6-5 it is 2, 17, 20: 00010 becomes 00010000 = 16,
    // 010001 becomes 01000101 = 69 and 10100 becomes 10100101 = 165. As 5-5-5 the red is 4 and the
    // green 17 in five bits, giving 33 and 140. In the 10-10-10 case green is 512 of 1023, whose
    // top 8 bits are 128, and blue is 1, which vanishes.
    const Case cases[] = {
        {"5-6-5 after a 40-byte header", masked(16, 3, rows16, {0xF800, 0x07E0, 0x001F}),
         {{16, 69, 165}, {255, 255, 255}, {0, 0, 0}, {123, 130, 0}, {0, 125, 0}, {0, 0, 255}}},
        {"5-6-5 in a version 4 header", masked(16, 3, rows16, {0xF800, 0x07E0, 0x001F, 0}, 108),
         {{16, 69, 165}, {255, 255, 255}, {0, 0, 0}, {123, 130, 0}, {0, 125, 0}, {0, 0, 255}}},
        {"5-5-5 without bit fields, the top bit ignored", masked(16, 3, rows16, {}),
         {{33, 140, 165}, {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        {"8-8-8 without bit fields, the fourth byte ignored", masked(32, 3, rows32, {}),
         {{0x34, 0x56, 0x78}, {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        {"8-8-8 with an alpha mask in a version 5 header", masked(32, 3, rows32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124),
         {{0x34, 0x56, 0x78}, {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        {"blue-green-red 8-8-8 in a version 3 header", masked(32, 1, {{0x00112233}}, {0xFF, 0xFF00, 0xFF0000, 0}, 56),
         {{0x33, 0x22, 0x11}}},
        // 3 bits 101 -> 10110110, 4 bits 1000 -> 10001000, 1 bit -> 255.
        {"3-4-1", masked(16, 2, {{0x5801, 0x7F00}}, {0x7000, 0x0F00, 0x0001}), {{182, 136, 255}, {255, 255, 0}}},
        // Channels wider than 8 bits keep their top 8.
        {"10-10-10", masked(32, 1, {{0x3FF80001}}, {0x3FF00000, 0x000FFC00, 0x000003FF}), {{255, 128, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, makeVariant(c.layout));
        ImageSize size{};
        EXPECT_EQ(infoMode(path, &size), COLORMODE_RGB);
        const int width = c.layout.width;
        EXPECT_EQ(size.x, width);
        // Both readers run on each file, since refusing true colour is as much a part of the map
        // reader's contract as decoding it is of the other's.
        Both b = readBoth(path);
        EXPECT_EQ(b.map.status, IMAGE_ERR_BAD_FORMAT);  // true colour: the RGB reader's
        ASSERT_EQ(b.rgb.status, 0);
        EXPECT_EQ(b.rgb.pixels, planar(width, c.topFirst));
        // The dispatch takes the RGB reader for them, as the information reader's mode says.
        unsigned char *rgb = nullptr;
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), 0);
        // The call returns no length, so the count comes from the direct read. Equal bytes show
        // that the dispatch keeps the row-planar layout.
        EXPECT_EQ(Bytes(rgb, rgb + b.rgb.pixels.size()), b.rgb.pixels);
        vekImage_freeImage(rgb, &size, IMAGEFORMAT_RGB);
    }
}

TEST(BmpVariants, MasksOfZeroOverlappingOrBrokenAreRefused) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    const std::vector<std::vector<uint32_t>> rows = {{1, 2}};
    struct Case {
        const char *name;
        int bits;
        std::vector<uint32_t> masks;
    };
    // Each set breaks one rule. 0xFC00 and 0x07E0 share bit 0x0400, 0x1FF0000 covers all of red's
    // 0xFF0000, 0xF00F has a gap between its two groups of bits, and 0x1F0000 has no bit within
    // the low 16.
    const Case cases[] = {
        {"red 0", 16, {0, 0x07E0, 0x001F}},
        {"all 0", 32, {0, 0, 0}},
        {"red over green", 16, {0xFC00, 0x07E0, 0x001F}},
        {"blue over red", 32, {0xFF0000, 0xFF00, 0x1FF0000}},
        {"one mask for all", 32, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
        {"not contiguous", 16, {0xF00F, 0x0F00, 0x00F0}},
        {"outside a 16-bit pixel", 16, {0x1F0000, 0x07E0, 0x001F}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, makeVariant(masked(c.bits, 2, rows, c.masks)));
        LeakCheck leaks;
        LargestRequest memory;
        RgbRead r = readRgb(path);
        EXPECT_EQ(r.status, IMAGE_ERR_BAD_FORMAT);
        EXPECT_FALSE(r.handed);
        // Masks are judged before any buffer is requested, so a refused file costs no memory that
        // this check counts.
        EXPECT_EQ(memory.largest, 0u);
    }
    // Bit fields whose masks the file does not hold; bit fields at 24 bits.
    Bytes cut = makeVariant(masked(16, 2, rows, {0xF800, 0x07E0, 0x001F}));
    // 62 bytes: both headers and two of the three masks. The blue mask is gone, which is a read
    // error and not a bad format.
    cut.resize(14 + 40 + 8);
    writeFile(path, cut);
    EXPECT_EQ(readRgb(path).status, IMAGE_ERR_READ);
    VariantLayout bits24 = masked(32, 1, {{0}}, {0xFF0000, 0xFF00, 0xFF});
    // Changed after the layout is built, so the file keeps the bit-field compression and its
    // masks. One 24-bit pixel padded to 4 bytes is as long as one 32-bit pixel, so the data is
    // complete and the refusal can come only from the combination.
    bits24.bits = 24;
    writeFile(path, makeVariant(bits24));
    EXPECT_EQ(readRgb(path).status, IMAGE_ERR_BAD_FORMAT);
    // Masked pixels the file does not hold.
    VariantLayout missing = masked(32, 3, {{1, 2, 3}, {4, 5, 6}}, {});
    // The two rows need 12 bytes each, and 23 are kept. A 32-bit row has no padding, so the
    // missing byte belongs to a pixel.
    missing.data.resize(12 + 11);
    writeFile(path, makeVariant(missing));
    EXPECT_EQ(readRgb(path).status, IMAGE_ERR_READ);
}

TEST(BmpVariants, TwelveByteHeadersWithThreeBytePaletteEntries) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    // Shared by the depths below, each of which sets the bits, palette and data anew. The header
    // size, width and height stay the same.
    VariantLayout s;
    s.infoSize = 12;
    s.width = 5;
    s.storedHeight = 2;
    struct Case {
        int bits;
        Bytes data;
        Bytes topFirst;
        int mode;
    };
    // Width 5 leaves unused bits in the shallower rows. At 4 bits the five nibbles take 3 bytes,
    // padded to 4, and the low nibble of the third is ignored. At 1 bit 0xA8 is 10101000, whose
    // first five bits give 1 0 1 0 1.
    const Case cases[] = {
        {8, {1, 2, 3, 4, 5, 0, 0, 0, 250, 251, 252, 253, 254, 0, 0, 0}, {250, 251, 252, 253, 254, 1, 2, 3, 4, 5},
         COLORMODE_256COLOR},
        {4, {0x12, 0x34, 0x50, 0, 0xFE, 0xDC, 0xB0, 0}, {15, 14, 13, 12, 11, 1, 2, 3, 4, 5}, COLORMODE_16COLOR},
        {1, {0xA8, 0, 0, 0, 0x50, 0, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, COLORMODE_MONOCHROME},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        s.bits = uint16_t(c.bits);
        // The palette must be complete: this header is written without an entry count, so the
        // depth alone tells how many 3-byte entries stand before the pixels.
        s.palette = variantPalette(1 << c.bits);
        s.data = c.data;
        writeFile(path, makeVariant(s));
        ImageSize size{};
        EXPECT_EQ(infoMode(path, &size), c.mode);
        EXPECT_EQ(size.x, 5);
        EXPECT_EQ(size.y, 2);
        Both b = readBoth(path);
        ASSERT_EQ(b.map.status, 0);
        EXPECT_EQ(b.map.count, 1 << c.bits);
        EXPECT_EQ(b.map.pixels, c.topFirst);
        // Every entry is compared, since a reader stepping by 4 bytes instead of 3 would still get
        // entry 0 right.
        for (int i = 0; i < (1 << c.bits); ++i) {
            EXPECT_EQ(b.map.red[i], s.palette[i][0]);
            EXPECT_EQ(b.map.green[i], s.palette[i][1]);
            EXPECT_EQ(b.map.blue[i], s.palette[i][2]);
        }
    }
    // 24 bits: no palette.
    s.bits = 24;
    // Entries left over from the 1-bit case would be written into the file and counted in its data
    // offset.
    s.palette.clear();
    s.data = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 0, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    writeFile(path, makeVariant(s));
    EXPECT_EQ(infoMode(path), COLORMODE_RGB);
    RgbRead r = readRgb(path);
    ASSERT_EQ(r.status, 0);
    // The pixels are stored as blue, green, red, so 30, 20, 10 reads as (10, 20, 30). It begins
    // the second stored row, after 15 bytes and one of padding, and therefore the top row of the
    // picture.
    EXPECT_EQ(r.pixels, planar(5, {{10, 20, 30}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}));
}

TEST(BmpVariants, TwelveByteHeadersCutShort) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    VariantLayout s;
    s.infoSize = 12;
    s.width = 2;
    s.storedHeight = 1;
    s.bits = 4;
    s.palette = variantPalette(16);
    s.data = {0x12, 0, 0, 0};
    // 78 bytes: 14 + 12 of headers, 48 of palette and one padded row of 4. The cases below keep a
    // beginning of it.
    const Bytes whole = makeVariant(s);
    struct Case {
        const char *name;
        size_t keep;
        // Apart because the information reader needs no more than the headers: a file cut in or
        // after the palette still gives its size and mode, while the map reader fails.
        int infoStatus, mapStatus;
    };
    // The files keep 48, 74, 24 and 16 bytes. The first ends one byte into palette entry 7, the
    // second has the whole palette but no pixels, and the last holds only two of the four bytes
    // that give the header size.
    const Case cases[] = {
        {"inside the palette", 14 + 12 + 3 * 7 + 1, 0, IMAGE_ERR_READ},
        {"at the end of the palette", 14 + 12 + 48, 0, IMAGE_ERR_READ},
        {"inside the header", 14 + 10, IMAGE_ERR_READ, IMAGE_ERR_READ},
        {"before the header size", 16, IMAGE_ERR_READ, IMAGE_ERR_READ},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, Bytes(whole.begin(), whole.begin() + ptrdiff_t(c.keep)));
        LeakCheck leaks;
        int status = 0;
        ImageSize size{};
        infoMode(path, &size, &status);
        EXPECT_EQ(status, c.infoStatus);
        if (status == 0) {
            EXPECT_EQ(size.x, 2);
        }
        EXPECT_EQ(readBoth(path).map.status, c.mapStatus);
    }
    // A 12-byte header with a size of 0.
    Bytes zero = whole;
    // Byte 18 is the width, a 16-bit field right after the 4-byte header size. The file is
    // otherwise whole, so the error is about the format and not about missing bytes.
    vek::putLe16(&zero[18], 0);
    writeFile(path, zero);
    EXPECT_EQ(readMap(path, 0).status, IMAGE_ERR_BAD_FORMAT);
}

TEST(BmpVariants, TheFilesThatReadBeforeReadTheSame) {
    // Uncompressed 40-byte files of every depth, byte for byte as before: the reading paths of
    // the new kinds do not touch them (the other BMP tests pin their pixels; this pins a few of
    // the palette entries past the palette too, read from the bytes that follow as before).
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    Fixture f;
    f.width = 2;
    f.storedHeight = 1;
    f.bits = 8;
    f.palette = {{1, 2, 3}, {4, 5, 6}};
    f.fileRows = {{1, 0}};
    writeFile(path, makeBmp(f));
    MapRead m = readMap(path, 0);
    ASSERT_EQ(m.status, 0);
    // The count comes from the depth, 1 << 8, although the fixture supplies two entries.
    EXPECT_EQ(m.count, 256);
    EXPECT_EQ(m.pixels, (Bytes{1, 0}));
    EXPECT_EQ(m.red[1], 4);
    // Entry 2 is the pixel bytes 1, 0, 0 (blue, green, red) that follow the two entries.
    EXPECT_EQ(m.blue[2], 1);
    EXPECT_EQ(m.red[2], 0);
}

// ---- Files written by other programs, and ImageMagick's reading of ours.

namespace {

// Reads the file through the reader its mode names and compares with ImageMagick's decoding.
void expectAsImageMagickReadsIt(const std::string &path, int mode) {
    // Failed assertions in this helper return from the helper alone, so a test that loops over
    // files goes on with the next one.
    PeerImage peer;
    ASSERT_TRUE(magickDecode(path, peer));
    ImageSize size{};
    // Starts at a value other than 0, so that a status never written cannot pass for success.
    int status = -1;
    EXPECT_EQ(infoMode(path, &size, &status), mode);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(size.x, peer.width);
    EXPECT_EQ(size.y, peer.height);
    if (mode == COLORMODE_RGB) {
        RgbRead r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        // The reader gives row-planar bytes and the peer interleaved ones, so ours are rearranged
        // before the comparison.
        EXPECT_EQ(planarToInterleaved(r.pixels, peer.width, peer.height), peer.rgb);
    } else {
        for (int packed : {0, 1}) {
            MapRead m = readMap(path, packed);
            ASSERT_EQ(m.status, 0);
            // Compared as colours, because the peer's decoding has no indices. Both the plain and
            // the packed form must give the same picture.
            EXPECT_EQ(throughPalette(m), peer.rgb);
        }
    }
    unsigned char *rgb = nullptr;
    // The third way in, the call that turns either kind of file into RGB, must agree with the peer
    // whichever reader serves it.
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_BMP, nullptr, 0), 0);
    EXPECT_EQ(planarToInterleaved(Bytes(rgb, rgb + peer.rgb.size()), peer.width, peer.height), peer.rgb);
    vekImage_freeImage(rgb, &size, IMAGEFORMAT_RGB);
}

// The compression field lies at 14 + 16 = 30 and exists only in headers of 40 bytes or more. A
// 12-byte header gives 0, as does a file too short to hold the field, so the tests check
// headerSizeOf along with it where that matters.
uint32_t compressionOf(const std::string &path) {
    Bytes b = readFile(path);
    return b.size() >= 34 && vek::getLe32(&b[14]) >= 40 ? vek::getLe32(&b[30]) : 0;
}
// The header size is the first field after the 14-byte file header. A file under 18 bytes gives 0,
// which matches none of the sizes expected.
uint32_t headerSizeOf(const std::string &path) {
    Bytes b = readFile(path);
    return b.size() >= 18 ? vek::getLe32(&b[14]) : 0;
}

}  // namespace

TEST(BmpVariants, ReadsWhatImageMagickWrites) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    // 41 is odd, so padding matters: a 24-bit row is 123 bytes, stored as 124. The fixed seed is
    // there to keep the picture the same between runs.
    ASSERT_EQ(run("convert -size 41x27 plasma:fractal -seed 3 " + shellQuote(dir.path("in.ppm"))), 0);
    const std::string in = shellQuote(dir.path("in.ppm"));
    struct Case {
        const char *name;
        std::string command;
        int mode;
        // What the written file must contain: 1 is RLE8, 3 is bit fields, and 0 goes with the
        // 12-byte header, which has no compression field.
        uint32_t headerSize, compression;
    };
    const Case cases[] = {
        // The default palette file of more than 16 colours is RLE8 in a version 5 header.
        {"bmp: palette", "convert " + in + " -colors 60 bmp:{out}", COLORMODE_256COLOR, 124, 1},
        {"bmp3: RLE8", "convert " + in + " -colors 200 -compress RLE bmp3:{out}", COLORMODE_256COLOR, 40, 1},
        // ImageMagick codes -compress RLE as RLE8 even for 16 colours or fewer: it writes no RLE4.
        {"12 colours -compress RLE", "convert " + in + " -colors 12 -compress RLE bmp:{out}", COLORMODE_256COLOR, 124, 1},
        {"bmp2: true colour", "convert " + in + " bmp2:{out}", COLORMODE_RGB, 12, 0},
        {"bmp2: palette", "convert " + in + " -colors 16 -type Palette bmp2:{out}", COLORMODE_16COLOR, 12, 0},
        {"16 bits 5-6-5", "convert " + in + " -define bmp:subtype=RGB565 bmp:{out}", COLORMODE_RGB, 124, 3},
        {"16 bits 5-5-5", "convert " + in + " -define bmp:subtype=RGB555 bmp:{out}", COLORMODE_RGB, 124, 3},
        // This ImageMagick writes the bmp4 format with a version 5 header.
        {"32 bits with alpha", "convert " + in + " -alpha set -channel A -evaluate set 40% +channel "
                                                 "-define bmp:format=bmp4 bmp:{out}",
         COLORMODE_RGB, 124, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writtenBy(dir, "out.bmp", c.command);
        ASSERT_FALSE(path.empty());
        // Checked before decoding, because a program that wrote another kind of file would let the
        // comparison succeed without touching the path this case is meant for.
        EXPECT_EQ(headerSizeOf(path), c.headerSize);
        EXPECT_EQ(compressionOf(path), c.compression);
        expectAsImageMagickReadsIt(path, c.mode);
    }
}

TEST(BmpVariants, FourBitChannelsRepeatTheirBitsWhereImageMagickShiftsThem) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    ASSERT_EQ(run("convert -size 41x27 plasma:fractal -seed 3 " + shellQuote(dir.path("in.ppm"))), 0);
    const std::string path = writtenBy(dir, "out.bmp", "convert " + shellQuote(dir.path("in.ppm")) +
                                                           " -alpha set -define bmp:subtype=ARGB4444 bmp:{out}");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(compressionOf(path), 3u);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(path, peer));
    // ImageMagick gives 4-bit channels as v << 4 (full scale 240): ours give full scale 255.
    for (unsigned char &v : peer.rgb) {
        // Holds the peer to the shift described above. Should it scale in another way, the test
        // stops here instead of comparing with wrongly corrected values.
        ASSERT_EQ(v & 15, 0);
        // Repeats the high nibble in the low one: 0x50 becomes 0x55 and 0xF0 becomes 0xFF. The
        // shift binds tighter than the or.
        v = uint8_t(v | v >> 4);
    }
    RgbRead r = readRgb(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(planarToInterleaved(r.pixels, peer.width, peer.height), peer.rgb);
}

TEST(BmpVariants, ReadsWhatNetpbmWritesWithTheTwelveByteHeader) {
    VEK_REQUIRE_PEER("ppmtobmp");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    ASSERT_EQ(run("convert -size 23x14 plasma:fractal -seed 8 " + shellQuote(dir.path("rgb.ppm"))), 0);
    // The colours are reduced first so that they fit the palettes asked for below: 40 within the
    // 256 of 8 bits, and 9 within the 16 of 4 bits.
    ASSERT_EQ(run("convert " + shellQuote(dir.path("rgb.ppm")) + " -colors 40 " + shellQuote(dir.path("pal.ppm"))), 0);
    ASSERT_EQ(run("convert " + shellQuote(dir.path("rgb.ppm")) + " -colors 9 " + shellQuote(dir.path("nine.ppm"))), 0);
    struct Case {
        const char *name;
        std::string command;
        int mode;
    };
    const Case cases[] = {
        {"24 bits", "ppmtobmp -os2 -bpp=24 " + shellQuote(dir.path("rgb.ppm")) + " > {out}", COLORMODE_RGB},
        {"8 bits", "ppmtobmp -os2 -bpp=8 " + shellQuote(dir.path("pal.ppm")) + " > {out}", COLORMODE_256COLOR},
        {"4 bits", "ppmtobmp -os2 -bpp=4 " + shellQuote(dir.path("nine.ppm")) + " > {out}", COLORMODE_16COLOR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writtenBy(dir, "os2.bmp", c.command);
        ASSERT_FALSE(path.empty());
        // Confirms that the 12-byte header was really written, without which the case would test
        // the 40-byte path again.
        EXPECT_EQ(headerSizeOf(path), 12u);
        expectAsImageMagickReadsIt(path, c.mode);
    }
}

TEST(BmpVariants, ImageMagickReadsOurHandBuiltVariantsAsWeDo) {
    // No program at hand writes RLE4, deltas or odd masks: ImageMagick's reading of those files
    // is the other opinion.
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    for (const VariantFile &v : variantFiles()) {
        SCOPED_TRACE(v.name);
        const std::string path = dir.path("v.bmp");
        writeFile(path, v.bytes);
        // The mode is our own reader's answer and serves to choose the reader. The independent
        // checks here are the peer's size and colours.
        expectAsImageMagickReadsIt(path, infoMode(path));
    }
}

/*
 * Writes Img files from colour maps and from true colour, then compares the bytes on disk, or
 * reads the picture back where the palette is computed. The palette and pixels below equal those
 * of the default fixture, so imgFile({}) is the expected file for a plain map and for pack-byte
 * rows alike. The tests also fix when a file may come into being: bad indices and oversized
 * numbers are refused before it is made, while a stop during the rows leaves a partial file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/img/img.h"
#include "tests/codecs/img/img_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::img;
using namespace vek::img;

namespace {

// Two palette entries, so the valid indices are 0 and 1. The pixels are the rows 0 1 1 and 0 1 0
// of a 3 x 2 picture.
const Bytes kRed = {10, 200}, kGreen = {20, 210}, kBlue = {30, 220};
const Bytes kPixels = {0, 1, 1, 0, 1, 0};

// The palette arrays hold two entries whatever count says, so count must not exceed 2; the test
// with 257 colours calls the writer directly with larger arrays.
int writeMap(const std::string &path, const Bytes &pixels, ImageSize size, int count = 2, int stop = 0) {
    return callWriteMap(img_createFileFromMap, path.c_str(), IMAGEFILE_IMG, pixels.data(), kRed.data(), kGreen.data(), kBlue.data(), count, &size, COLORMODE_256COLOR, 0, stop);
}

// Literal-only pack-byte rows of a map (rows of fewer than 128 pixels).
struct Packed {
    std::vector<Bytes> rows;
    // These point into rows, so the object must outlive the write, and a copy would still point
    // into the original.
    std::vector<unsigned char *> pointers;
    // The number of pixels must be a multiple of width, or the last row would read past the end.
    // For kPixels at width 3 the rows become 3 0 1 1 and 3 0 1 0, the first byte being the count
    // of literals.
    Packed(const Bytes &pixels, int width) {
        for (size_t at = 0; at < pixels.size(); at += size_t(width)) {
            Bytes row{uint8_t(width)};
            row.insert(row.end(), pixels.begin() + std::ptrdiff_t(at), pixels.begin() + std::ptrdiff_t(at) + width);
            rows.push_back(row);
        }
        for (Bytes &r : rows) pointers.push_back(r.data());
    }
};

bool exists(const std::string &path) { return std::filesystem::exists(path); }

}  // namespace

TEST(ImgWriter, AThreeByTwoMapOfTwoColoursIsSixtyTwoBytes) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    ASSERT_EQ(writeMap(path, kPixels, {3, 2}), 0);
    Bytes expected = bytesOf("SCMI   1AT      12   3   2   2CM       6");
    expected.insert(expected.end(), {10, 20, 30, 200, 210, 220});
    const Bytes pd = bytesOf("PD       6");
    expected.insert(expected.end(), pd.begin(), pd.end());
    expected.insert(expected.end(), kPixels.begin(), kPixels.end());
    // 8 bytes of signature and version, 22 of "AT", 10 + 6 of "CM" and 10 + 6 of "PD" make 62.
    ASSERT_EQ(expected.size(), 62u);
    EXPECT_EQ(readFile(path), expected);
    // Ties the writer to the fixture that the reader tests start from.
    EXPECT_EQ(readFile(path), imgFile({}));
}

TEST(ImgWriter, PackByteRowsWriteTheSameFile) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    Packed packed(kPixels, 3);
    const ImageSize size{3, 2};
    ASSERT_EQ(callWriteMap(img_createFileFromMap, path.c_str(), IMAGEFILE_IMG, packed.pointers.data(), kRed.data(), kGreen.data(), kBlue.data(), 2, &size, COLORMODE_256COLOR, 1, 0),
              0);
    EXPECT_EQ(readFile(path), imgFile({}));
}

TEST(ImgWriter, IndicesWithoutAPaletteEntryAreRefusedBeforeTheFileIsMade) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    EXPECT_EQ(writeMap(path, {0, 1, 2, 0, 1, 0}, {3, 2}), IMAGE_ERROR);
    EXPECT_FALSE(exists(path));
    // The bad index 2 sits in the second row, so a check made row by row while writing would
    // already have left a file behind.
    Packed packed({0, 1, 1, 0, 2, 0}, 3);
    const ImageSize size{3, 2};
    EXPECT_EQ(callWriteMap(img_createFileFromMap, path.c_str(), IMAGEFILE_IMG, packed.pointers.data(), kRed.data(), kGreen.data(), kBlue.data(), 2, &size, COLORMODE_256COLOR, 1, 0),
              IMAGE_ERROR);
    EXPECT_FALSE(exists(path));
}

TEST(ImgWriter, NumbersThatDoNotFitTheirFieldsAreRefused) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    // 10000 is the first number too long for a field of four characters. One array serves both
    // shapes, 10000 x 1 and 1 x 10000.
    Bytes wide(10000, 0);
    EXPECT_EQ(writeMap(path, wide, {10000, 1}), IMAGE_ERROR);
    EXPECT_EQ(writeMap(path, wide, {1, 10000}), IMAGE_ERROR);
    // Beyond the 256 entries every palette array holds.
    Bytes big(257 * 3, 0);
    const ImageSize size{3, 2};
    EXPECT_EQ(callWriteMap(img_createFileFromMap, path.c_str(), IMAGEFILE_IMG, kPixels.data(), big.data(), big.data(), big.data(), 257, &size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERROR);
    // Covers all three refusals above, since they share one path.
    EXPECT_FALSE(exists(path));
    // An empty size is a bad argument, told apart from numbers that are too large for the format.
    EXPECT_EQ(writeMap(path, kPixels, {0, 2}), IMAGE_ERR_BAD_ARG);
}

TEST(ImgWriter, TheLargestPictureFitsItsSectionSize) {
    // The largest sizes still write their section size in eight characters.
    Bytes field(8);
    EXPECT_TRUE(writeField(field.data(), 8, 9999u * 9999u));
    EXPECT_EQ(std::string(field.begin(), field.end()), "99980001");
    EXPECT_FALSE(writeField(field.data(), 4, 10000));
}

TEST(ImgWriter, TrueColourInEachMode) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    const ImageSize size{4, 2};
    // Red, green, blue and white on top; black, greys below (row-planar).
    const Bytes rgb = interleavedToPlanar({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,  //
                                           0, 0, 0, 77, 77, 77, 150, 150, 150, 10, 20, 30},
                                          4, 2);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        LeakCheck leaks;
        ASSERT_EQ(callWriteRgb(img_createFileFromRGB, path.c_str(), IMAGEFILE_IMG, rgb.data(), &size, mode, 0, 0), 0) << mode;
        void *image = nullptr;
        ImageSize got{};
        unsigned char r[256], g[256], b[256];
        int count = 0;
        ASSERT_EQ(callMap(img_readFileToMap, &image, &got, r, g, b, &count, path.c_str(), IMAGEFILE_IMG, 0, 0), 0);
        auto *p = static_cast<unsigned char *>(image);
        // Grey pictures carry a full palette of 256 entries in which entry 200 is grey 200, so the
        // index is the grey value itself. The greys 77 and 150 in the source come through
        // unchanged.
        if (mode == COLORMODE_GREYSCALE) {
            EXPECT_EQ(count, 256);
            EXPECT_EQ(Bytes(p, p + 8), (Bytes{77, 150, 28, 255, 0, 77, 150, 18}));
            EXPECT_EQ(r[200], 200);
        } else {
            EXPECT_LE(count, mode == COLORMODE_16COLOR ? 16 : 256);
            // Eight distinct colours fit either palette (to the optimiser's precision).
            for (int i = 0; i < 8; ++i) {
                // A row takes 12 bytes: four reds, four greens, four blues. Pixel 7 is y = 1, x =
                // 3, so its colour 10, 20, 30 is found at bytes 15, 19 and 23.
                const int y = i / 4, x = i % 4;
                EXPECT_NEAR(r[p[i]], rgb[size_t(y) * 12 + size_t(x)], 8) << i;
                EXPECT_NEAR(g[p[i]], rgb[size_t(y) * 12 + 4 + size_t(x)], 8) << i;
                EXPECT_NEAR(b[p[i]], rgb[size_t(y) * 12 + 8 + size_t(x)], 8) << i;
            }
        }
        ruxSystem_vekFree(image);
    }
    // True colour and monochrome are refused as modes for this writer, although the same pixels
    // were accepted in the three modes above.
    EXPECT_EQ(callWriteRgb(img_createFileFromRGB, path.c_str(), IMAGEFILE_IMG, rgb.data(), &size, COLORMODE_RGB, 0, 0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(callWriteRgb(img_createFileFromRGB, path.c_str(), IMAGEFILE_IMG, rgb.data(), &size, COLORMODE_MONOCHROME, 0, 0), IMAGE_ERR_BAD_ARG);
}

TEST(ImgWriter, AStopIsOneAndTheFileKeepsWhatWasWritten) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    const Bytes whole = imgFile({});
    // All but the six pixel bytes, 56 in total: what the file holds when a stop comes before the
    // first pixel.
    const Bytes header(whole.begin(), whole.end() - 6);
    {
        // A plain map is asked once, before its pixels.
        StopFunction stop(0);
        EXPECT_EQ(writeMap(path, kPixels, {3, 2}, 2, stop.id()), 1);
        EXPECT_EQ(stop.calls(), 1);
        EXPECT_EQ(readFile(path), header);
    }
    {
        // Pack-byte rows before each row, with progress polling.
        StopFunction stop(1, 7);
        Packed packed(kPixels, 3);
        const ImageSize size{3, 2};
        EXPECT_EQ(callWriteMap(img_createFileFromMap, path.c_str(), IMAGEFILE_IMG, packed.pointers.data(), kRed.data(), kGreen.data(), kBlue.data(), 2, &size, COLORMODE_256COLOR, 1, stop.id()),
                  1);
        EXPECT_EQ(stop.args(), (std::vector<std::vector<int>>{{2, 0}, {2, 1}}));
        Bytes oneRow = header;
        oneRow.insert(oneRow.end(), {0, 1, 1});
        EXPECT_EQ(readFile(path), oneRow);
    }
    {
        // True colour: asked once before the file is made, then before each row.
        const ImageSize size{2, 2};
        const Bytes rgb(12, 100);
        // The blocks above left a file at this path, which would spoil the check that an early
        // stop creates none.
        std::filesystem::remove(path);
        StopFunction early(0);
        EXPECT_EQ(callWriteRgb(img_createFileFromRGB, path.c_str(), IMAGEFILE_IMG, rgb.data(), &size, COLORMODE_GREYSCALE, 0, early.id()), 1);
        EXPECT_FALSE(exists(path));
        // Poll 0 comes before the file is made, poll 1 before row 0 and poll 2 before row 1, so
        // one row of two pixels is written.
        StopFunction later(2);
        EXPECT_EQ(callWriteRgb(img_createFileFromRGB, path.c_str(), IMAGEFILE_IMG, rgb.data(), &size, COLORMODE_GREYSCALE, 0, later.id()), 1);
        const Bytes file = readFile(path);
        ASSERT_GE(file.size(), 2u);
        // The grey palette takes 3 x 256 = 768 bytes, and the last 2 are the pixels of row 0.
        EXPECT_EQ(file.size(), 8u + 22 + 10 + 768 + 10 + 2);
    }
}

TEST(ImgWriter, FailedWritesAreReported) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    const ImageSize size{200, 100};
    // Index 1 has a palette entry, so the write gets past the index check and fails on the size
    // limit: the file would need 56 + 20000 bytes.
    Bytes pixels(200 * 100, 1);
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(writeMap(path, pixels, size), IMAGE_ERR_WRITE);
        const Bytes rgb(3 * 200 * 100, 50);
        EXPECT_EQ(callWriteRgb(img_createFileFromRGB, path.c_str(), IMAGEFILE_IMG, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), IMAGE_ERR_WRITE);
    }
    // Outside the block above, so the limit no longer applies; here the directory is missing and
    // the file cannot even be opened.
    EXPECT_EQ(writeMap(dir.path("no/such/dir.p"), kPixels, {3, 2}), IMAGE_ERR_CANNOT_OPEN);
}

/*
 * Writes small TIFF files through the RGB, palette-map and bitmap writers, then checks what landed
 * on disk. A test builds pixels, calls a writer on a path in its own temporary directory, and
 * reopens that path to compare tags, raw strips or decoded rows with values worked out by hand.
 * The RGB writer takes row-planar bytes, so interleaved test pixels go through planar() first,
 * while the rows read back are interleaved again. Later tests cover refused arguments, stops,
 * files that cannot be finished, and decoding by outside tools. Cases mostly overwrite one path,
 * so a file has to be checked before the next write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff.h"
#include "color/rows.h"
#include "core/codec.h"
#include "core/image.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::tiff;

namespace {

// Row-planar RGB of the given interleaved pixels.
Bytes planar(const Bytes &interleaved, int w, int h) { return interleavedToPlanar(interleaved, w, h); }

// Gives interleaved RGB that depends on the size alone, so a second call with the same size yields
// the same bytes. The i / 7 term keeps neighbouring steps from being uniform, and the cast wraps:
// byte 20 is 260 + 2 = 262, stored as 6.
Bytes pattern(int w, int h) {
    Bytes rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13 + i / 7);
    return rgb;
}

// Runs tiffinfo -D and returns what it said on standard error (warnings and errors).
std::string tiffinfoComplaints(const std::string &path) {
    std::string out;
    // The order of the redirections matters: standard error is first pointed at the captured
    // output, and only then is standard output thrown away. Swapped, both would go to /dev/null
    // and the result would always be empty. With -D tiffinfo also reads the image data, so damaged
    // strips show up as well as bad tags.
    run("tiffinfo -D " + shellQuote(path) + " 2>&1 >/dev/null", &out);
    return out;
}

}  // namespace

// Runs one 5 x 2 image through the mode and compression pairs of the table and compares the
// directory with the row of the table. The compressed file type means LZW, except for monochrome,
// where it means Group 4.
TEST(TiffWriters, TagsOfEveryWriterAndMode) {
    TempDir dir;
    const std::string path = dir.path("w.tif");
    const int w = 5, h = 2;
    const Bytes rgb = planar(pattern(w, h), w, h);
    const ImageSize size{w, h};
    struct Case {
        const char *name;
        int mode;
        int compressed;
        uint16_t bits, samples, photometric, compression;
    };
    const Case cases[] = {
        {"rgb", COLORMODE_RGB, 0, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE},
        {"rgb lzw", COLORMODE_RGB, 1, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW},
        {"16 colours", COLORMODE_16COLOR, 0, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE},
        {"16 colours lzw", COLORMODE_16COLOR, 1, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW},
        {"256 colours lzw", COLORMODE_256COLOR, 1, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW},
        {"grey", COLORMODE_GREYSCALE, 0, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
        {"grey lzw", COLORMODE_GREYSCALE, 1, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW},
        {"monochrome", COLORMODE_MONOCHROME, 0, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
        {"monochrome group 4", COLORMODE_MONOCHROME, 1, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        ASSERT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), c.compressed ? IMAGEFILE_TIFF_COMPRESSED : IMAGEFILE_TIFF, rgb.data(), &size, c.mode, 0, 0), 0);
        const Bytes bytes = readFile(path);
        // The little-endian TIFF header: the byte order mark 0x49 0x49, then the number 42 with
        // its low byte first.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x49, 0x49, 42, 0}));
        TiffTags tags(path);
        // The lookups below need an open file, so a failure here ends the test instead of moving
        // on to the next case.
        ASSERT_TRUE(tags);
        // Presence is asked apart from the value because 0 is also the default of this tag: the
        // value alone would not show that the writer stored it.
        EXPECT_TRUE(tags.has(TIFFTAG_SUBFILETYPE));
        EXPECT_EQ(tags.u32(TIFFTAG_SUBFILETYPE), 0u);
        EXPECT_EQ(tags.u32(TIFFTAG_IMAGEWIDTH), uint32_t(w));
        EXPECT_EQ(tags.u32(TIFFTAG_IMAGELENGTH), uint32_t(h));
        EXPECT_EQ(tags.u16(TIFFTAG_BITSPERSAMPLE), c.bits);
        EXPECT_EQ(tags.u16(TIFFTAG_SAMPLESPERPIXEL), c.samples);
        EXPECT_EQ(tags.u16(TIFFTAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), c.compression);
        EXPECT_EQ(tags.u16(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
        EXPECT_EQ(tags.u16(TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
        // A row counts as 3 * width = 15 bytes whatever the mode, giving 546 rows per strip even
        // where a stored row is far shorter, such as the single byte of a monochrome row.
        EXPECT_EQ(tags.u32(TIFFTAG_ROWSPERSTRIP), 8192u / 15);
        EXPECT_EQ(tags.rational(TIFFTAG_XRESOLUTION), 75.0f);
        EXPECT_EQ(tags.rational(TIFFTAG_YRESOLUTION), 75.0f);
        EXPECT_EQ(tags.u16(TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
        EXPECT_EQ(tags.has(TIFFTAG_COLORMAP), c.photometric == PHOTOMETRIC_PALETTE);
    }
}

// Checks the strip height at both sides of the point where one RGB row fills 8192 bytes, for the
// RGB and the map writer.
TEST(TiffWriters, RowsPerStripAimsAtEightKilobyteStrips) {
    TempDir dir;
    const std::string path = dir.path("w.tif");
    // Width 1000 gives 8192 / 3000 = 2 rows. At 2730 a row takes 8190 bytes and one still fits; at
    // 2731 it takes 8193, the division gives 0 and the lower bound of 1 applies, as it does at
    // 3000.
    for (int32_t x : {1000, 3000, 2730, 2731}) {
        SCOPED_TRACE(x);
        const ImageSize size{x, 3};
        const Bytes rgb(size_t(x) * 9, 128);
        ASSERT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_RGB, 0, 0), 0);
        EXPECT_EQ(TiffTags(path).u32(TIFFTAG_ROWSPERSTRIP), uint32_t(std::max(1, 8192 / (3 * x))));
        // One byte per pixel for three rows. The strip height expected below is nevertheless that
        // of three bytes per pixel, so both writers share one formula.
        const Bytes map(size_t(x) * 3, 1);
        const unsigned char pal[2] = {0, 255};
        ASSERT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF, map.data(), pal, pal, pal, 2, &size, COLORMODE_256COLOR, 0, 0),
                  0);
        EXPECT_EQ(TiffTags(path).u32(TIFFTAG_ROWSPERSTRIP), uint32_t(std::max(1, 8192 / (3 * x))));
    }
    // Pins the formula to a plain number, since the expectations above compute it rather than
    // state it.
    EXPECT_EQ(8192 / (3 * 1000), 2);
}

TEST(TiffWriters, BitmapWriterTagsForFaxResolution) {
    TempDir dir;
    const std::string path = dir.path("b.tif");
    const ImageSize size{12, 3};
    // Twelve pixels take two bytes per row, with the leftmost pixel in the highest bit. The low
    // four bits of each second byte are padding and are 0 here, so whole bytes can be compared
    // after reading.
    const Bytes bits = {0xF0, 0x30, 0x00, 0x00, 0xFF, 0xF0};
    for (int compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        ASSERT_EQ(callWriteBitmap(tiff_createFileFromBitMap, path.c_str(), compressed ? IMAGEFILE_TIFF_COMPRESSED : IMAGEFILE_TIFF, bits.data(), 0, &size, 0), 0);
        const Bytes bytes = readFile(path);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x49, 0x49, 42, 0}));
        TiffTags tags(path);
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), compressed ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
        EXPECT_EQ(tags.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(tags.u16(TIFFTAG_FILLORDER), FILLORDER_LSB2MSB);
        EXPECT_EQ(tags.u16(TIFFTAG_BITSPERSAMPLE), 1);
        EXPECT_EQ(tags.rational(TIFFTAG_YRESOLUTION), 196.0f);
        // No XResolution is given; libtiff keeps the two resolutions as one field and writes 0.
        EXPECT_EQ(tags.rational(TIFFTAG_XRESOLUTION), 0.0f);
        EXPECT_EQ(tags.u16(TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
        // Looks for the tags in the bytes of the file itself, so that a default filled in by
        // libtiff cannot pass for a stored tag.
        const auto stored = directoryTags(bytes);
        for (uint16_t absent : {TIFFTAG_ROWSPERSTRIP, TIFFTAG_ORIENTATION, TIFFTAG_SUBFILETYPE}) {
            SCOPED_TRACE(absent);
            EXPECT_EQ(std::count(stored.begin(), stored.end(), absent), 0);
        }
        // Without RowsPerStrip the TIFF default applies, which puts the whole image in one strip.
        EXPECT_EQ(TIFFNumberOfStrips(tags.get()), 1u);
        if (!compressed) {
            // Stored least significant bit first, as FillOrder 2 says.
            Bytes raw(bits.size());
            // A raw read skips decoding and hence the bit reversal that libtiff applies for
            // FillOrder 2. It is done only for the uncompressed file, where the strip is the rows
            // themselves.
            ASSERT_EQ(TIFFReadRawStrip(tags.get(), 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
            for (size_t i = 0; i < raw.size(); ++i) {
                // Mirrors the byte bit by bit: 0x30 has bits 4 and 5 set, which become 0x08 and
                // 0x04, so 0x0C is expected in the file.
                unsigned char reversed = 0;
                for (int k = 0; k < 8; ++k)
                    if (bits[i] & (1 << k)) reversed = uint8_t(reversed | (0x80 >> k));
                EXPECT_EQ(raw[i], reversed) << i;
            }
        }
        // The bits come back as handed over, whatever FillOrder did to them in the file.
        EXPECT_EQ(tags.scanlines(), bits);
    }
}

// Rows can also come as run lengths that alternate between clear and set pixels, starting with
// clear. A null row pointer stands for a row with no pixel set.
TEST(TiffWriters, BitmapWriterTakesRunLengthRowsWithAbsentRows) {
    TempDir dir;
    const std::string path = dir.path("r.tif");
    const ImageSize size{10, 3};
    // Row 0 is no clear pixels, 3 set, 7 clear, which packs to 0xE0 0x00. Row 2 is 9 clear and 1
    // set, so only pixel 9 is on, bit 0x40 of its second byte. Both lists add up to the width of
    // 10.
    std::vector<uint16_t> row0 = {0, 3, 7}, row2 = {9, 1};
    uint16_t *rows[3] = {row0.data(), nullptr, row2.data()};
    LeakCheck leaks;
    ASSERT_EQ(callWriteBitmap(tiff_createFileFromBitMap, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rows, 1, &size, 0), 0);
    const Bytes got = TiffTags(path).scanlines();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], 0xE0);
    // Only the top two bits of a second byte are pixels 8 and 9; the mask leaves the six padding
    // bits out of the comparison.
    EXPECT_EQ(got[1] & 0xC0, 0x00);
    EXPECT_EQ(got[2], 0x00);
    EXPECT_EQ(got[3] & 0xC0, 0x00);
    EXPECT_EQ(got[4], 0x00);
    EXPECT_EQ(got[5] & 0xC0, 0x40);
}

// Passes three colours and checks that they are scaled to 16 bits and that the unused entries up
// to the last, 15 or 255 by mode, are 0.
TEST(TiffWriters, ColorMapHoldsPaletteValuesTimes257) {
    TempDir dir;
    const std::string path = dir.path("m.tif");
    const unsigned char red[3] = {1, 128, 255}, green[3] = {2, 0, 254}, blue[3] = {3, 9, 10};
    const ImageSize size{5, 1};
    const Bytes map = {0, 1, 2, 1, 0};
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, map.data(), red, green, blue, 3, &size, mode, 0, 0), 0);
        TiffTags tags(path);
        // libtiff sets these to arrays that belong to the open handle, so they are valid only
        // while tags lives.
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        ASSERT_EQ(TIFFGetField(tags.get(), TIFFTAG_COLORMAP, &r, &g, &b), 1);
        // Full scale: 255 is 65535, so readers that scale by 65535 see the colour written.
        EXPECT_EQ(r[0], 257);
        EXPECT_EQ(r[1], 128 * 257);
        EXPECT_EQ(r[2], 65535);
        EXPECT_EQ(g[2], 254 * 257);
        EXPECT_EQ(b[1], 9 * 257);
        EXPECT_EQ(r[3], 0);
        EXPECT_EQ(b[mode == COLORMODE_16COLOR ? 15 : 255], 0);
        EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), COMPRESSION_LZW);
    }
}

// The first pixel of a pair goes to the high four bits. With an odd width the last byte is half
// used: 1 2 3 4 5 becomes 0x12 0x34 0x50.
TEST(TiffWriters, SixteenColourRowsPackTwoPixelsPerByte) {
    TempDir dir;
    const std::string path = dir.path("n.tif");
    // The colours play no part here, since only the stored indices are compared.
    const unsigned char pal[16] = {};
    const ImageSize size{5, 2};
    const Bytes map = {1, 2, 3, 4, 5, 15, 14, 13, 12, 11};
    ASSERT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF, map.data(), pal, pal, pal, 16, &size, COLORMODE_16COLOR, 0, 0),
              0);
    EXPECT_EQ(TiffTags(path).scanlines(), (Bytes{0x12, 0x34, 0x50, 0xFE, 0xDC, 0xB0}));
    // The same as pack-byte rows, an absent row being all 0.
    LeakCheck leaks;
    Bytes scratch(10);
    unsigned char *rows[2] = {nullptr, nullptr};
    // Fills rows[0] with the packed form of the first five indices and leaves rows[1] null. The 1
    // passed to the writer below selects this form of input, and the test frees rows[0] itself.
    vek::packRowIntoImage(rows, 0, scratch.data(), map.data(), 5);
    ASSERT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF, rows, pal, pal, pal, 16, &size, COLORMODE_16COLOR, 1, 0), 0);
    EXPECT_EQ(TiffTags(path).scanlines(), (Bytes{0x12, 0x34, 0x50, 0x00, 0x00, 0x00}));
    ruxSystem_vekFree(rows[0]);
}

TEST(TiffWriters, MapWriterTakesOnlyPaletteModes) {
    TempDir dir;
    const std::string path = dir.path("x.tif");
    const unsigned char pal[2] = {0, 255};
    const ImageSize size{2, 1};
    const Bytes map = {0, 1};
    for (int mode : {COLORMODE_RGB, COLORMODE_GREYSCALE, COLORMODE_MONOCHROME, 0, 6}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF, map.data(), pal, pal, pal, 2, &size, mode, 0, 0),
                  IMAGE_ERR_BAD_ARG);
    }
    // The buffer holds two bytes where a 2 x 1 RGB image takes six, so the mode has to be refused
    // before any pixel is read.
    EXPECT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF, map.data(), &size, 6, 0, 0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(callWriteMap(tiff_createFileFromMap, dir.path("no/such/dir.tif").c_str(), IMAGEFILE_TIFF, map.data(), pal, pal, pal, 2, &size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
}

TEST(TiffWriters, MonochromeThresholdAndGreyValues) {
    TempDir dir;
    const std::string path = dir.path("g.tif");
    // Grey values 128, 129, 0, 255, 150 (pure green) and 28 (pure blue).
    const Bytes pixels = {128, 128, 128, 129, 129, 129, 0, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 255};
    const ImageSize size{6, 1};
    const Bytes rgb = planar(pixels, 6, 1);
    // The threshold turns the six grey values into 0 1 0 1 1 0, which with two padding bits is
    // 0101 1000, or 0x58.
    ASSERT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF, rgb.data(), &size, COLORMODE_MONOCHROME, 0, 0), 0);
    // 128 itself stays 0; min-is-black, so 1 is the light side.
    EXPECT_EQ(TiffTags(path).scanlines(), (Bytes{0x58}));
    ASSERT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), 0);
    EXPECT_EQ(TiffTags(path).scanlines(), (Bytes{128, 129, 0, 255, 150, 28}));
    ASSERT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_RGB, 0, 0), 0);
    EXPECT_EQ(TiffTags(path).scanlines(), pixels);
}

// Writes through the colour optimiser and reads the file back with the library's own map reader.
TEST(TiffWriters, PaletteModesUseTheOptimisedPalette) {
    TempDir dir;
    const std::string path = dir.path("p.tif");
    // Two colours only: the palette holds both (as median-cut cell centres) and every pixel maps to one.
    Bytes pixels;
    // Even pixels are pure blue, odd ones pure red.
    for (int i = 0; i < 9; ++i) pixels.insert(pixels.end(), {uint8_t(i % 2 ? 255 : 0), 0, uint8_t(i % 2 ? 0 : 255)});
    const ImageSize size{9, 1};
    const Bytes rgb = planar(pixels, 9, 1);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        LeakCheck leaks;
        ASSERT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, mode, 0, 0), 0);
        void *image = nullptr;
        ImageSize got{};
        unsigned char r[256], g[256], b[256];
        int count = 0;
        ASSERT_EQ(callMap(tiff_readFileToMap, &image, &got, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0, 0), 0);
        const auto *map = static_cast<unsigned char *>(image);
        for (int i = 0; i < 9; ++i) {
            // Colours are looked up through the index, as the order of the palette is not fixed.
            // Comparing with 128 rather than 0 or 255 leaves room for cell centres that are not
            // the exact colours.
            EXPECT_EQ(r[map[i]] > 128, i % 2 == 1) << i;
            EXPECT_EQ(b[map[i]] > 128, i % 2 == 0) << i;
        }
        // The count is the full size of the stored colour map, not the two colours in use.
        EXPECT_EQ(count, mode == COLORMODE_16COLOR ? 16 : 256);
        ruxSystem_vekFree(image);
    }
}

// The answer to a stop differs by path: the RGB and map writers pass on the value of the stop
// function, the optimiser gives 1, and the bitmap writer gives IMAGE_ERR_ABORTED whatever the
// value was.
TEST(TiffWriters, StopAnswersAndPartialFiles) {
    TempDir dir;
    const std::string path = dir.path("s.tif");
    const ImageSize size{4, 5};
    const Bytes rgb = planar(pattern(4, 5), 4, 5);
    const Bytes map(20, 1), bits(5, 0xF0);
    const unsigned char pal[2] = {0, 255};
    {
        StopFunction stop(2, 7);
        EXPECT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF, map.data(), pal, pal, pal, 2, &size, COLORMODE_256COLOR, 0, stop.id()),
                  7);
        // The poll that stopped the writer was told the height, 5, and the row it had reached, 2.
        EXPECT_EQ(stop.args()[2], (std::vector<int>{5, 2}));
        // The rows written before the stop are in a well-formed file.
        EXPECT_TRUE(TiffTags(path));
    }
    {
        StopFunction stop(1, 9);
        EXPECT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_RGB, 0, stop.id()), 9);
    }
    {
        // The optimiser polls first and answers 1 when stopped.
        StopFunction stop(0, 9);
        EXPECT_EQ(callWriteRgb(tiff_createFileFromRGB, dir.path("never.tif").c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_256COLOR, 0, stop.id()),
                  1);
        // The optimiser runs before any output, so a stop there must leave nothing written at this
        // path.
        EXPECT_TRUE(readFile(dir.path("never.tif")).empty());
    }
    {
        StopFunction stop(3, 9);
        EXPECT_EQ(callWriteBitmap(tiff_createFileFromBitMap, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, bits.data(), 0, &size, stop.id()), IMAGE_ERR_ABORTED);
    }
}

// Covers writes that start well and then run out of room; the writers must report that rather than
// return 0.
TEST(TiffWriters, AFileThatCannotBeCompletedIsAnError) {
    TempDir dir;
    MessageHost quiet;
    const std::string path = dir.path("full.tif");
    const ImageSize size{40, 3};
    const Bytes rgb = planar(pattern(40, 3), 40, 3);
    const Bytes bits(15, 0x0F);
    const Bytes map(120, 1);
    const unsigned char pal[2] = {0, 255};
    FileSizeLimit limit(64);
    LeakCheck leaks;
    EXPECT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF, rgb.data(), &size, COLORMODE_RGB, 0, 0), IMAGE_ERROR);
    EXPECT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_16COLOR, 0, 0), IMAGE_ERROR);
    EXPECT_EQ(callWriteMap(tiff_createFileFromMap, path.c_str(), IMAGEFILE_TIFF, map.data(), pal, pal, pal, 2, &size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERROR);
    // The bitmap has only 15 bytes of pixels, which fit within 64 together with the 8-byte header.
    // The directory, at 12 bytes a tag, does not, so a writer that checked only its rows would
    // miss this failure.
    EXPECT_EQ(callWriteBitmap(tiff_createFileFromBitMap, path.c_str(), IMAGEFILE_TIFF, bits.data(), 0, &size, 0), IMAGE_ERROR);
}

TEST(TiffWriters, PeersDecodeOurFilesToThePixelsWritten) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("tiffinfo");
    TempDir dir;
    const std::string path = dir.path("peer.tif");
    // Odd sizes bring padding into play: a 4-bit row of 23 pixels ends in half a byte, and a
    // bitmap row of 3 bytes has one spare bit.
    const int w = 23, h = 11;
    const Bytes pixels = pattern(w, h);
    const ImageSize size{w, h};
    const Bytes rgb = planar(pixels, w, h);
    for (int type : {IMAGEFILE_TIFF, IMAGEFILE_TIFF_COMPRESSED}) {
        SCOPED_TRACE(type);
        // True colour and greyscale through the codec table, as the dispatch calls it.
        ASSERT_EQ(callWriteRgb(vek::tiff::codec.writeRgb, path.c_str(), type, rgb.data(), &size, COLORMODE_RGB, 0, 0), 0);
        EXPECT_EQ(tiffinfoComplaints(path), "");
        PeerImage peer;
        ASSERT_TRUE(magickDecode(path, peer));
        EXPECT_EQ(peer.rgb, pixels);

        ASSERT_EQ(callWriteRgb(vek::tiff::codec.writeRgb, path.c_str(), type, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), 0);
        EXPECT_EQ(tiffinfoComplaints(path), "");
        ASSERT_TRUE(magickDecode(path, peer));
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(peer.rgb[3 * size_t(i)], vek::greyValue(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]));

        // A 16-colour map: ImageMagick's colours are the palette's.
        Bytes map(size_t(w) * h);
        // The indices run through all 11 palette entries. As 23 is not a multiple of 11, each row
        // starts one entry further on, so rows that are swapped or shifted show up.
        for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i % 11);
        unsigned char r[11], g[11], b[11];
        for (int i = 0; i < 11; ++i) r[i] = uint8_t(i * 20), g[i] = uint8_t(255 - i * 20), b[i] = uint8_t(i * 7);
        r[10] = 250, b[10] = 255;  // the values that once came out one step too dark
        ASSERT_EQ(callWriteMap(vek::tiff::codec.writeMap, path.c_str(), type, map.data(), r, g, b, 11, &size, COLORMODE_16COLOR, 0, 0),
                  0);
        EXPECT_EQ(tiffinfoComplaints(path), "");
        ASSERT_TRUE(magickDecode(path, peer));
        // ColorMap entries are value * 257, which ImageMagick scales back exactly.
        for (size_t i = 0; i < map.size(); ++i) {
            ASSERT_EQ(peer.rgb[3 * i], r[map[i]]) << i;
            ASSERT_EQ(peer.rgb[3 * i + 1], g[map[i]]) << i;
            ASSERT_EQ(peer.rgb[3 * i + 2], b[map[i]]) << i;
        }

        // A bitmap: a set bit is black.
        Bytes bits(size_t((w + 7) / 8) * h);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
        ASSERT_EQ(callWriteBitmap(vek::tiff::codec.writeBitmap, path.c_str(), type, bits.data(), 0, &size, 0), 0);
        EXPECT_EQ(tiffinfoComplaints(path), "");
        ASSERT_TRUE(magickDecode(path, peer));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Finds the bit of a pixel from the highest down. For x = 11, y = 1 it is byte 3 +
                // 1 = 4, which holds 148 or 0x94, under the mask 0x10: set, so black. The loop
                // ends at w, which leaves the spare bit of each row unchecked.
                bool set = bits[size_t(y) * ((w + 7) / 8) + x / 8] & (0x80 >> (x % 8));
                ASSERT_EQ(peer.rgb[3 * (size_t(y) * w + x)], set ? 0 : 255) << x << "," << y;
            }
    }
}

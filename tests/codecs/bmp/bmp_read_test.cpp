/*
 * Gives the BMP readers files built byte by byte and compares pixels, palettes, sizes and status
 * codes with known values. A test usually takes a Fixture, changes a field, or patches the bytes
 * makeBmp returns when the header should disagree with the rest of the file. It then writes the
 * file to a temporary directory and calls readMap, readRgb or readInfo. Expected pixels are top
 * row first while the base fixtures store the bottom row first, so comparing pixels checks the
 * turning of the rows as well.
 */
#include <gtest/gtest.h>

#include <climits>

#include "codecs/bmp/bmp.h"
#include "core/bytes.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::bmp;


TEST(BmpMapReader, ExpandsEveryPaletteDepthAndTurnsTheRows) {
    struct Case {
        const char *name;
        Fixture f;
        Bytes topFirst;
    };
    Fixture oneBit;
    oneBit.width = 10;
    oneBit.storedHeight = 3;
    oneBit.bits = 1;
    oneBit.palette = {{{10, 20, 30}}, {{200, 150, 100}}};
    // Ten pixels take two bytes, and the low six bits of the second are padding. 0xAA 0xBF reads
    // as 1010101010 with those padding bits set, which must not leak into the pixels. Being stored
    // first, this row comes last in the expected bytes.
    oneBit.fileRows = {{0xAA, 0xBF}, {0xFF, 0xC0}, {0x00, 0x00}};
    Fixture twoBit;
    twoBit.width = 5;
    twoBit.storedHeight = 2;
    twoBit.bits = 2;
    twoBit.palette = rampPalette(4);
    // Two bits a pixel, high bits first: 0x1B is 00 01 10 11, so 0, 1, 2, 3, and the top two bits
    // of 0xFF give the fifth pixel, 3.
    twoBit.fileRows = {{0x1B, 0xFF}, {0xE4, 0x40}};
    Fixture eightBit;
    eightBit.width = 3;
    eightBit.storedHeight = 2;
    eightBit.bits = 8;
    eightBit.palette = rampPalette(256);
    eightBit.fileRows = {{7, 8, 255}, {0, 1, 2}};
    const Case cases[] = {
        {"1 bit", oneBit, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
        {"2 bits", twoBit, {3, 2, 1, 0, 1, 0, 1, 2, 3, 3}},
        {"4 bits", fourBitFixture(), kFourBitTopFirst},
        {"8 bits", eightBit, {0, 1, 2, 7, 8, 255}},
    };
    TempDir dir;
    for (const auto &c : cases) {
        // Both forms of the map must unpack to the same indices, so one expected array serves for
        // the two.
        for (int packed : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (packed ? " packed" : ""));
            writeFile(dir.path("a.bmp"), makeBmp(c.f));
            LeakCheck leaks;
            MapRead m = readMap(dir.path("a.bmp"), packed);
            ASSERT_EQ(m.status, 0);
            EXPECT_EQ(m.size.x, c.f.width);
            EXPECT_EQ(m.size.y, c.f.storedHeight);
            // The count follows the depth: 2 entries for 1 bit, 256 for 8 bits.
            EXPECT_EQ(m.count, 1 << c.f.bits);
            EXPECT_EQ(m.pixels, c.topFirst);
            for (size_t i = 0; i < c.f.palette.size(); ++i) {
                EXPECT_EQ(m.red[i], c.f.palette[i][0]);
                EXPECT_EQ(m.green[i], c.f.palette[i][1]);
                EXPECT_EQ(m.blue[i], c.f.palette[i][2]);
            }
        }
    }
}

TEST(BmpRgbReader, StoresBlueGreenRedIntoPlanesTopRowFirst) {
    TempDir dir;
    Fixture f = trueColourFixture();
    Bytes file = makeBmp(f);
    // 54 is the 14-byte file header plus the 40-byte information header. Three pixels are 9 bytes,
    // padded to a multiple of 4.
    ASSERT_EQ(file.size(), 54u + 2 * 12);  // 3-pixel rows take 12 bytes
    writeFile(dir.path("a.bmp"), file);
    LeakCheck leaks;
    RgbRead r = readRgb(dir.path("a.bmp"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.size.x, 3);
    EXPECT_EQ(r.size.y, 2);
    EXPECT_EQ(r.pixels, kTrueColourPlanar);
}

TEST(BmpReaders, ImageSizeZeroUsesTheFileSize) {
    TempDir dir;
    Fixture f = fourBitFixture();
    // Uncompressed files may leave this field 0, so a reader must not take it as the length of the
    // rows.
    f.imageSizeZero = true;
    writeFile(dir.path("a.bmp"), makeBmp(f));
    EXPECT_EQ(readMap(dir.path("a.bmp"), 0).pixels, kFourBitTopFirst);
    Fixture t = trueColourFixture();
    t.imageSizeZero = true;
    writeFile(dir.path("b.bmp"), makeBmp(t));
    EXPECT_EQ(readRgb(dir.path("b.bmp")).pixels, kTrueColourPlanar);
}

TEST(BmpReaders, RowsAreTakenWhateverTheSizeFieldsSay) {
    // Writers that leave the padding out of the image size, or put nonsense in it or in the file
    // size: the rows are still where the row length puts them.
    TempDir dir;
    const uint32_t sizes[] = {5 * 3, 1, 0xFFFFFFFF};
    for (uint32_t field : sizes) {
        SCOPED_TRACE(field);
        Bytes file = makeBmp(trueColourFixture());
        // Offset 34 is the image size field. It is patched after makeBmp, so the rows themselves
        // stay correct.
        vek::putLe32(&file[34], field);
        writeFile(dir.path("a.bmp"), file);
        EXPECT_EQ(readRgb(dir.path("a.bmp")).pixels, kTrueColourPlanar);
        Bytes four = makeBmp(fourBitFixture());
        // With the image size 0 and nonsense in the file size at offset 2, neither field gives a
        // usable length, and the rows must be found from width, depth and height.
        vek::putLe32(&four[34], 0);
        vek::putLe32(&four[2], field);
        writeFile(dir.path("b.bmp"), four);
        EXPECT_EQ(readMap(dir.path("b.bmp"), 0).pixels, kFourBitTopFirst);
    }
}

TEST(BmpReaders, LaterHeaderSizesKeepTheirPaletteAfterTheHeader) {
    TempDir dir;
    for (uint32_t infoSize : {40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(infoSize);
        Fixture f = fourBitFixture();
        f.infoSize = infoSize;
        writeFile(dir.path("a.bmp"), makeBmp(f));
        MapRead m = readMap(dir.path("a.bmp"), 0);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, kFourBitTopFirst);
        // The palette starts at 14 + infoSize: byte 54 for a 40-byte header, byte 138 for a
        // 124-byte one. Pixels are found through their own offset field, so a reader with a fixed
        // palette position would still get the indices right. Only the colours show the mistake.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(m.red[i], f.palette[i][0]);
            EXPECT_EQ(m.green[i], f.palette[i][1]);
            EXPECT_EQ(m.blue[i], f.palette[i][2]);
        }
        Fixture t = trueColourFixture();
        t.infoSize = infoSize;
        writeFile(dir.path("b.bmp"), makeBmp(t));
        EXPECT_EQ(readRgb(dir.path("b.bmp")).pixels, kTrueColourPlanar);
    }
}

TEST(BmpReaders, HeaderSizePastTheEndOfTheFileIsRefused) {
    // Information header sizes that would carry the palette offset past 32 bits, or merely past
    // the end of the file: the rows are all there, but the header cannot be.
    TempDir dir;
    const Bytes four = makeBmp(fourBitFixture()), rgb = makeBmp(trueColourFixture());
    // Added to the 14 bytes of the file header in 32 bits, 0xFFFFFFFF wraps to 13 and 0xFFFFFFF2
    // to 0, both of which would look like positions inside the file. The last value does not wrap:
    // 14 + size - 13 is one byte past the end.
    for (uint32_t infoSize : {0xFFFFFFFFu, 0xFFFFFFF2u, 0x80000000u, uint32_t(four.size() - 13)}) {
        SCOPED_TRACE(infoSize);
        Bytes file = four;
        // Patched in the finished bytes, because setting infoSize in the fixture would describe a
        // file whose header really has that length.
        vek::putLe32(&file[14], infoSize);
        writeFile(dir.path("a.bmp"), file);
        LeakCheck leaks;
        for (int packed : {0, 1}) {
            MapRead m = readMap(dir.path("a.bmp"), packed);
            EXPECT_EQ(m.status, IMAGE_ERR_READ);
            EXPECT_FALSE(m.handed);
        }
        // A starting value no picture can have, so the check below shows that a failed call leaves
        // the caller's size alone.
        ImageSize size{-1, -1};
        EXPECT_EQ(callInfo(vek::bmp::readInfo, &size, nullptr, nullptr, dir.path("a.bmp").c_str(), IMAGEFILE_BMP), IMAGE_ERR_READ);
        EXPECT_EQ(size.x, -1);
        file = rgb;
        vek::putLe32(&file[14], infoSize);
        writeFile(dir.path("b.bmp"), file);
        RgbRead r = readRgb(dir.path("b.bmp"));
        EXPECT_EQ(r.status, IMAGE_ERR_READ);
        EXPECT_FALSE(r.handed);
    }
    // A header that ends exactly at the end of the file is whole.
    Bytes file = four;
    // 14 + (size - 14) is the file size itself, one less than the last size refused above. Only
    // the status is checked, since a palette after this header would begin where the file ends.
    vek::putLe32(&file[14], uint32_t(file.size() - 14));
    writeFile(dir.path("a.bmp"), file);
    EXPECT_EQ(readMap(dir.path("a.bmp"), 0).status, 0);
}

TEST(BmpReaders, PixelDataMayStartAfterAGap) {
    TempDir dir;
    Fixture f = fourBitFixture();
    // The rows must be found by the pixel offset in the file header. Taking them straight after
    // the palette would read 10 bytes too early.
    f.gapAfterPalette = 10;
    writeFile(dir.path("a.bmp"), makeBmp(f));
    EXPECT_EQ(readMap(dir.path("a.bmp"), 0).pixels, kFourBitTopFirst);
}

TEST(BmpReaders, NegativeHeightMeansTopRowFirst) {
    TempDir dir;
    Fixture f = fourBitFixture();
    // Reversing the rows along with the sign describes the same picture, so the expected pixels do
    // not change.
    f.storedHeight = -3;
    std::reverse(f.fileRows.begin(), f.fileRows.end());
    writeFile(dir.path("a.bmp"), makeBmp(f));
    for (int packed : {0, 1}) {
        MapRead m = readMap(dir.path("a.bmp"), packed);
        ASSERT_EQ(m.status, 0);
        // The sign only tells the row order; callers get the height as a positive number, from
        // readInfo as well.
        EXPECT_EQ(m.size.y, 3);
        EXPECT_EQ(m.pixels, kFourBitTopFirst);
    }
    ImageSize size{};
    EXPECT_EQ(callInfo(vek::bmp::readInfo, &size, nullptr, nullptr, dir.path("a.bmp").c_str(), IMAGEFILE_BMP), 0);
    EXPECT_EQ(size.y, 3);

    Fixture t = trueColourFixture();
    t.storedHeight = -2;
    std::reverse(t.fileRows.begin(), t.fileRows.end());
    writeFile(dir.path("b.bmp"), makeBmp(t));
    RgbRead r = readRgb(dir.path("b.bmp"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.pixels, kTrueColourPlanar);
}

TEST(BmpReaders, TheLastRowMayLackItsPadding) {
    TempDir dir;
    Bytes file = makeBmp(fourBitFixture());
    // Five 4-bit pixels take 3 bytes of a 4-byte row, so the file is shorter than full rows but no
    // pixel is lost.
    file.pop_back();  // the single padding byte of the last row
    writeFile(dir.path("a.bmp"), file);
    EXPECT_EQ(readMap(dir.path("a.bmp"), 0).pixels, kFourBitTopFirst);
    Bytes t = makeBmp(trueColourFixture());
    // Each row has 9 bytes of pixels and 3 of padding; this cuts exactly the padding of the last
    // one.
    t.resize(t.size() - 3);
    writeFile(dir.path("b.bmp"), t);
    EXPECT_EQ(readRgb(dir.path("b.bmp")).pixels, kTrueColourPlanar);
}

TEST(BmpReaders, RefuseWhatTheyCannotDecode) {
    struct Case {
        const char *name;
        Fixture f;
        // Each file goes to both readers. A status of 0 means that reader must accept it, so a
        // file of the other reader's kind is a refusal in one column only.
        int mapStatus, rgbStatus;
    };
    // Takes the fixture by value, so a change made for one case does not reach the shared four and
    // rgb.
    auto with = [](Fixture f, auto change) {
        change(f);
        return f;
    };
    const Fixture four = fourBitFixture(), rgb = trueColourFixture();
    // BAD_FORMAT stands for a header the reader does not take, READ for an acceptable header whose
    // rows are not there. At 60000 x 60000 and 24 bits the rows would need 10.8 billion bytes,
    // while the file holds 24. The most negative height is a case of its own because negating
    // INT_MIN does not fit 32 bits.
    const Case cases[] = {
        // Uncompressed rows read as RLE4 data end before the end-of-bitmap mark.
        {"run-length 4 bits", with(four, [](Fixture &f) { f.compression = 2; }), IMAGE_ERR_CORRUPT,
         IMAGE_ERR_BAD_FORMAT},
        {"bit fields 24 bits", with(rgb, [](Fixture &f) { f.compression = 3; }), IMAGE_ERR_BAD_FORMAT,
         IMAGE_ERR_BAD_FORMAT},
        {"24 bits to a map", rgb, IMAGE_ERR_BAD_FORMAT, 0},
        {"4 bits to RGB", four, 0, IMAGE_ERR_BAD_FORMAT},
        {"0 bits", with(four, [](Fixture &f) { f.bits = 0; }), IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        {"3 bits", with(four, [](Fixture &f) { f.bits = 3; }), IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        // True colour read with the 5-5-5 and 8-8-8 masks.
        {"16 bits", with(rgb, [](Fixture &f) { f.bits = 16; }), IMAGE_ERR_BAD_FORMAT, 0},
        {"32 bits", with(rgb, [](Fixture &f) { f.bits = 32; }), IMAGE_ERR_BAD_FORMAT, 0},
        {"12-byte header", with(four, [](Fixture &f) { f.infoSize = 12; }), IMAGE_ERR_BAD_FORMAT,
         IMAGE_ERR_BAD_FORMAT},
        {"width 0", with(four, [](Fixture &f) { f.width = 0; }), IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        {"negative width", with(rgb, [](Fixture &f) { f.width = -3; }), IMAGE_ERR_BAD_FORMAT,
         IMAGE_ERR_BAD_FORMAT},
        {"height 0", with(rgb, [](Fixture &f) { f.storedHeight = 0; }), IMAGE_ERR_BAD_FORMAT,
         IMAGE_ERR_BAD_FORMAT},
        {"most negative height", with(rgb, [](Fixture &f) { f.storedHeight = INT_MIN; }), IMAGE_ERR_BAD_FORMAT,
         IMAGE_ERR_BAD_FORMAT},
        // Sizes whose byte counts overflow 32 bits (and the library's limit in 64) are refused
        // before anything is allocated.
        {"huge 8-bit", with(four, [](Fixture &f) { f.width = INT_MAX, f.storedHeight = INT_MAX, f.bits = 8; }),
         IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        {"huge 24-bit", with(rgb, [](Fixture &f) { f.width = INT_MAX, f.storedHeight = -INT_MAX; }),
         IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        // Plausible sizes whose rows the file does not hold.
        {"rows missing 4 bits", with(four, [](Fixture &f) { f.storedHeight = 4; }), IMAGE_ERR_READ,
         IMAGE_ERR_BAD_FORMAT},
        {"rows missing 24 bits", with(rgb, [](Fixture &f) { f.width = 60000, f.storedHeight = 60000; }),
         IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_READ},
        {"rows missing 1 bit", with(four, [](Fixture &f) { f.bits = 1, f.width = 1 << 20, f.storedHeight = 1 << 20; }),
         IMAGE_ERR_READ, IMAGE_ERR_BAD_FORMAT},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("a.bmp"), makeBmp(c.f));
        LeakCheck leaks;
        for (int packed : {0, 1}) {
            MapRead m = readMap(dir.path("a.bmp"), packed);
            EXPECT_EQ(m.status, c.mapStatus);
            // Nothing may be handed to the caller on failure, or the caller would not know there
            // is a buffer to free.
            EXPECT_TRUE(m.status == 0 || !m.handed);
        }
        RgbRead r = readRgb(dir.path("a.bmp"));
        EXPECT_EQ(r.status, c.rgbStatus);
        EXPECT_TRUE(r.status == 0 || !r.handed);
    }
}

TEST(BmpReaders, MissingFileCannotBeOpened) {
    TempDir dir;
    const std::string name = dir.path("none.bmp");
    MapRead m = readMap(name, 0);
    EXPECT_EQ(m.status, IMAGE_ERR_CANNOT_OPEN);
    EXPECT_FALSE(m.handed);
    RgbRead r = readRgb(name);
    EXPECT_EQ(r.status, IMAGE_ERR_CANNOT_OPEN);
    EXPECT_FALSE(r.handed);
    // The outputs are all null here, as a caller may pass them; the missing file must still be
    // reported.
    EXPECT_EQ(callInfo(vek::bmp::readInfo, nullptr, nullptr, nullptr, name.c_str(), IMAGEFILE_BMP), IMAGE_ERR_CANNOT_OPEN);
}

TEST(BmpInfoReader, ReportsSizeAndModeByDepth) {
    struct Case {
        uint16_t bits;
        int mode;
    };
    // -7 is the value mode starts with below. No colour mode is reported for 2 bits, so the call
    // succeeds and leaves the variable as it was.
    const Case cases[] = {{1, COLORMODE_MONOCHROME}, {4, COLORMODE_16COLOR}, {8, COLORMODE_256COLOR},
                          {24, COLORMODE_RGB},       {2, -7},                {32, COLORMODE_RGB}};
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        Fixture f = trueColourFixture();
        // Only the header changes; the rows are still those of the 24-bit picture, which does not
        // matter because no pixels are read here.
        f.bits = c.bits;
        f.compression = 1;  // the size and mode are still what the header says
        writeFile(dir.path("a.bmp"), makeBmp(f));
        ImageSize size{};
        int mode = -7;
        EXPECT_EQ(callInfo(vek::bmp::readInfo, &size, &mode, nullptr, dir.path("a.bmp").c_str(), IMAGEFILE_BMP), 0);
        EXPECT_EQ(size.x, 3);
        EXPECT_EQ(size.y, 2);
        EXPECT_EQ(mode, c.mode);
        // A caller may ask for none of the outputs and still learn whether the header can be read.
        EXPECT_EQ(callInfo(vek::bmp::readInfo, nullptr, nullptr, nullptr, dir.path("a.bmp").c_str(), IMAGEFILE_BMP), 0);
    }
}

TEST(BmpInfoReader, ShortHeaderIsAReadError) {
    TempDir dir;
    Bytes file = makeBmp(trueColourFixture());
    // One byte short of the 14 + 40 bytes of the two headers.
    file.resize(53);
    writeFile(dir.path("a.bmp"), file);
    ImageSize size{-1, -1};
    int mode = -7;
    EXPECT_EQ(callInfo(vek::bmp::readInfo, &size, &mode, nullptr, dir.path("a.bmp").c_str(), IMAGEFILE_BMP), IMAGE_ERR_READ);
    EXPECT_EQ(mode, -7);
}

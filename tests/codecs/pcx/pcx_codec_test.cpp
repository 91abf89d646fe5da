/*
 * Checks the PCX run coder, writer and reader against byte sequences worked out by hand. The
 * writer tests pass an image to writeMap or writeRgb and compare the file on disk with one put
 * together from header(), coded rows and a trailer by cat(). The reader tests go the other way:
 * they fill a Fixture, turn it into bytes with makePcx(), write those to a temporary directory and
 * look at the status, size, palette and indices that readPcx() gives back. The planar sample of
 * indices 0 to 9 serves both directions, so writer and reader are held to the same bytes and not
 * merely to each other.
 */
#include <gtest/gtest.h>

#include "codecs/pcx/pcx.h"
#include "tests/codecs/pcx/pcx_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::pcx;

namespace {

// The buffer covers the worst case, a row of bytes from 0xC0 up that take two coded bytes apiece.
// The extra byte keeps data() pointing at real storage for an empty row. The last resize cuts the
// buffer to the length encodeRow returned, so comparisons see coded bytes alone.
Bytes encode(const Bytes &row) {
    Bytes out(2 * row.size() + 1);
    out.resize(vek::pcx::encodeRow(out.data(), row.data(), row.size()));
    return out;
}

// Builds the 128-byte header the writer should produce, with 16-bit fields low byte first. The
// lower corner is fixed at zero, so a picture is xMax + 1 by yMax + 1 pixels.
Bytes header(int bits, int planes, int xMax, int yMax, int bytesPerPlaneRow, const Bytes &palette) {
    Bytes h = {10, 5, 1, uint8_t(bits), 0, 0, 0, 0, uint8_t(xMax), uint8_t(xMax >> 8), uint8_t(yMax), uint8_t(yMax >> 8),
               0, 0, 0, 0};
    h.insert(h.end(), palette.begin(), palette.end());
    // Palette entries start at offset 16, and this pads a short palette with zeros up to offset
    // 64, which keeps the plane count at offset 65. A palette longer than 48 bytes would be cut
    // here.
    h.resize(64, 0);
    h.insert(h.end(), {0, uint8_t(planes), uint8_t(bytesPerPlaneRow), uint8_t(bytesPerPlaneRow >> 8), 1, 0});
    h.resize(128, 0);
    return h;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(PcxRunLength, CodesRunsAndHighBytes) {
    struct Case {
        const char *name;
        Bytes row, coded;
    };
    // A count byte is 0xC0 plus a length of at most 63, so data bytes from 0xC0 up need a count
    // even when single. The last byte of a run is coded on its own: five bytes of 0x21 become a
    // run of 4 (0xC4, 0x21) and a plain 0x21. For 130 bytes the split is 63 + 63 + 3 + 1. A high
    // last byte again needs its own 0xC1, as the two bytes of 0xD0 show.
    const Case cases[] = {
        {"five equal bytes", Bytes(5, 0x21), {0xC4, 0x21, 0x21}},
        {"a single high byte", {0xC5}, {0xC1, 0xC5}},
        {"64 equal bytes", Bytes(64, 9), {0xFF, 9, 9}},
        {"distinct low bytes", {1, 2, 3}, {1, 2, 3}},
        {"two equal bytes", {7, 7}, {0xC1, 7, 7}},
        {"two equal high bytes", {0xD0, 0xD0}, {0xC1, 0xD0, 0xC1, 0xD0}},
        {"130 equal bytes", Bytes(130, 4), {0xFF, 4, 0xFF, 4, 0xC3, 4, 4}},
        {"0xC0 alone", {0xC0, 1}, {0xC1, 0xC0, 1}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.row), c.coded);
    }
}

TEST(PcxWriter, TwoHundredFiftySixColoursWidthThreeByteExact) {
    TempDir dir;
    const std::string name = dir.path("a.pcx");
    const ImageSize size{3, 2};
    // Index 0xC7 lies beyond the three colours passed in. It is stored unchanged, and being above
    // 0xBF it also exercises the escape.
    const Bytes map = {1, 1, 1, 0xC7, 2, 2};
    const unsigned char red[3] = {10, 20, 30}, green[3] = {40, 50, 60}, blue[3] = {70, 80, 90};
    LeakCheck leaks;
    ASSERT_EQ(callWriteMap(vek::pcx::writeMap, name.c_str(), 5, map.data(), red, green, blue, 3, &size, COLORMODE_256COLOR, 0, 0), 0);
    Bytes trailer = {12, 10, 40, 70, 20, 50, 80, 30, 60, 90};
    // The trailer has a fixed size, one marker byte and 256 entries of three bytes, so the palette
    // is filled up with black after the three given colours.
    trailer.resize(769, 0);
    // Bytes per plane row 3, odd: no rounding up.
    const Bytes expected = cat({header(8, 1, 2, 1, 3, {}), {0xC2, 1, 1, 0xC1, 0xC7, 0xC1, 2, 2}, trailer});
    EXPECT_EQ(readFile(name), expected);
}

TEST(PcxWriter, SixteenColoursWriteFourPlaneRowsPerRow) {
    TempDir dir;
    const std::string name = dir.path("a.pcx");
    const ImageSize size{10, 1};
    // Ten pixels do not fill two whole bytes of a 1-bit plane, so the last six bits of each plane
    // row must come out as zero.
    const Bytes map = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char red[10], green[10], blue[10];
    Bytes palette;
    for (int i = 0; i < 10; ++i) {
        red[i] = uint8_t(i), green[i] = uint8_t(100 + i), blue[i] = uint8_t(200 + i);
        palette.insert(palette.end(), {red[i], green[i], blue[i]});
    }
    ASSERT_EQ(callWriteMap(vek::pcx::writeMap, name.c_str(), 5, map.data(), red, green, blue, 10, &size, COLORMODE_16COLOR, 0, 0), 0);
    // Plane rows of 2 bytes: bit 0 of the indices, then bits 1, 2 and 3.
    const Bytes rows = {0x55, 0x40, 0x33, 0x00, 0x0F, 0x00, 0x00, 0xC1, 0xC0};
    EXPECT_EQ(readFile(name), cat({header(1, 4, 9, 0, 2, palette), rows}));
}

TEST(PcxWriter, PackByteRowsAndTrueColourGiveTheSameFileAsTheirMap) {
    TempDir dir;
    const ImageSize size{5, 3};
    const Bytes map = {1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 0, 0, 7, 7, 7};
    unsigned char red[8], green[8], blue[8];
    for (int i = 0; i < 8; ++i) red[i] = uint8_t(30 * i), green[i] = uint8_t(255 - 30 * i), blue[i] = uint8_t(9 * i);
    // Pack-byte rows of the same map.
    Bytes r0 = {5, 1, 2, 3, 4, 5}, r1 = {0xFB, 5}, r2 = {0xFE, 0, 0xFD, 7};
    unsigned char *rows[3] = {r0.data(), r1.data(), r2.data()};
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        const std::string a = dir.path("a.pcx"), b = dir.path("b.pcx");
        ASSERT_EQ(callWriteMap(vek::pcx::writeMap, a.c_str(), 5, map.data(), red, green, blue, 8, &size, mode, 0, 0), 0);
        ASSERT_EQ(callWriteMap(vek::pcx::writeMap, b.c_str(), 5, rows, red, green, blue, 8, &size, mode, 1, 0), 0);
        EXPECT_EQ(readFile(a), readFile(b));
        MapRead m = readPcx(a);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, map);
        // The reader reports the full palette size of the depth, not the 8 colours that were
        // passed to the writer.
        EXPECT_EQ(m.count, mode == COLORMODE_16COLOR ? 16 : 256);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(m.red[i], red[i]);
    }
}

TEST(PcxWriter, GreyLevelsAreEightBitWithTheGreyRamp) {
    TempDir dir;
    const std::string name = dir.path("g.pcx");
    const ImageSize size{2, 1};
    // Stored plane by plane, the two pixels are (255, 0, 0) and (0, 255, 255).
    const Bytes rgb = {255, 0, 0, 255, 0, 255};  // red plane, green plane, blue plane
    ASSERT_EQ(callWriteRgb(vek::pcx::writeRgb, name.c_str(), 5, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), 0);
    Bytes file = readFile(name);
    // Both grey values are below 0xC0 and differ, so the row takes exactly two coded bytes and the
    // trailer marker sits at offset 130.
    ASSERT_EQ(file.size(), 128u + 2 + 769);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[65], 1);
    // (255, 0, 0) is grey 77 and (0, 255, 255) is 179.
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 130), (Bytes{77, 179}));
    EXPECT_EQ(file[130], 12);
    // Entry i of the palette begins at 131 + 3 * i, after the marker. Entry 179 holding 179 three
    // times is what makes the stored index show as its own grey level.
    EXPECT_EQ(Bytes(file.begin() + 131 + 3 * 179, file.begin() + 134 + 3 * 179), (Bytes{179, 179, 179}));
}

TEST(PcxWriter, RefusesOtherModesAndSizes) {
    TempDir dir;
    const std::string name = dir.path("x.pcx");
    const Bytes map(4, 0), rgb(12, 0);
    const unsigned char p[2] = {0, 255};
    // The map holds just four bytes, so the 70000-pixel width has to be refused before any pixels
    // are read.
    const ImageSize size{2, 2}, wide{70000, 1}, empty{0, 3};
    for (int mode : {COLORMODE_RGB, COLORMODE_GREYSCALE, COLORMODE_MONOCHROME, 0, 9}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(callWriteMap(vek::pcx::writeMap, name.c_str(), 5, map.data(), p, p, p, 2, &size, mode, 0, 0), IMAGE_ERR_BAD_ARG);
    }
    // Greyscale is absent from this list because writeRgb accepts it, whereas writeMap above turns
    // it down.
    for (int mode : {COLORMODE_RGB, COLORMODE_MONOCHROME, 0}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(callWriteRgb(vek::pcx::writeRgb, name.c_str(), 5, rgb.data(), &size, mode, 0, 0), IMAGE_ERR_BAD_ARG);
    }
    // The corners and the plane row length are 16-bit fields.
    EXPECT_EQ(callWriteMap(vek::pcx::writeMap, name.c_str(), 5, map.data(), p, p, p, 2, &wide, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(callWriteMap(vek::pcx::writeMap, name.c_str(), 5, map.data(), p, p, p, 2, &empty, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(readFile(name), Bytes{});  // nothing was created
    EXPECT_EQ(callWriteMap(vek::pcx::writeMap, dir.path("no/such/dir.pcx").c_str(), 5, map.data(), p, p, p, 2, &size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
}

TEST(PcxWriter, AStopEndsTheRowsAndReturnsOne) {
    TempDir dir;
    const std::string name = dir.path("s.pcx");
    const ImageSize size{4, 3};
    const Bytes map(12, 3);
    const unsigned char p[4] = {1, 2, 3, 4};
    // The function lets the first call pass and asks for a stop on the second. The writer answers
    // 1 whatever the function returned, here 9; the reader, in contrast, passes the function's
    // answer on.
    StopFunction stop(1, 9);
    LeakCheck leaks;
    EXPECT_EQ(callWriteMap(vek::pcx::writeMap, name.c_str(), 5, map.data(), p, p, p, 4, &size, COLORMODE_256COLOR, 0, stop.id()), 1);
    ASSERT_EQ(stop.calls(), 2);
    EXPECT_EQ(stop.args()[0], (std::vector<int>{3, 0}));  // progress polling: rows, row index
    EXPECT_EQ(stop.args()[1], (std::vector<int>{3, 1}));
    // The header, one row and the trailer.
    EXPECT_EQ(readFile(name).size(), 128u + 3 + 769);
}

TEST(PcxReader, EightBitRowsWithTheTrailerPalette) {
    TempDir dir;
    Fixture f;
    f.xMax = 4, f.yMax = 1, f.bytesPerPlaneRow = 6;  // one padding byte per row
    // Each row decodes to six bytes, of which five are pixels. In the first row the padding is
    // 0x22; in the second the run of three 4s covers two pixels and the padding, so the decoder
    // has to count padding as part of the row and then drop it.
    f.data = {0xC3, 9, 0xC1, 0xC8, 1, 0x22, 0xC1, 0xC1, 2, 3, 0xC3, 4};
    f.trailer = rampTrailer();
    const std::string name = dir.path("a.pcx");
    writeFile(name, makePcx(f));
    for (int packed : {0, 1}) {
        SCOPED_TRACE(packed);
        LeakCheck leaks;
        MapRead m = readPcx(name, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.size.x, 5);
        EXPECT_EQ(m.size.y, 2);
        EXPECT_EQ(m.count, 256);
        EXPECT_EQ(m.pixels, (Bytes{9, 9, 9, 0xC8, 1, 0xC1, 2, 3, 4, 4}));
        EXPECT_EQ(m.red[200], 200);
        EXPECT_EQ(m.green[200], 55);
        EXPECT_EQ(m.blue[200], 100);
    }
    ImageSize size{};
    // The value 77 is a marker: readInfo must leave the origin untouched, so it has to come back
    // unchanged.
    int mode = 0, origin = 77;
    ASSERT_EQ(callInfo(vek::pcx::readInfo, &size, &mode, &origin, name.c_str(), 5), 0);
    EXPECT_EQ(size.x, 5);
    EXPECT_EQ(size.y, 2);
    EXPECT_EQ(mode, COLORMODE_256COLOR);
    EXPECT_EQ(origin, 77);
}

TEST(PcxReader, PlanarSixteenColours) {
    TempDir dir;
    Fixture f;
    f.bits = 1, f.planes = 4, f.xMax = 9, f.yMax = 0, f.bytesPerPlaneRow = 2;
    // These are the rows the writer test expects for indices 0 to 9. Pixel 9 takes its second-byte
    // bits from 0x40, 0x00, 0x00 and 0xC0, which give 1 + 8.
    f.data = {0x55, 0x40, 0x33, 0x00, 0x0F, 0x00, 0x00, 0xC1, 0xC0};
    for (int i = 0; i < 16; ++i) f.headerPalette.insert(f.headerPalette.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
    const std::string name = dir.path("a.pcx");
    writeFile(name, makePcx(f));
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 16);
    EXPECT_EQ(m.pixels, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m.green[7], 14);
    int mode = 0;
    ASSERT_EQ(callInfo(vek::pcx::readInfo, nullptr, &mode, nullptr, name.c_str(), 5), 0);
    EXPECT_EQ(mode, COLORMODE_16COLOR);
}

TEST(PcxReader, VersionThreeShowsTheDefaultPalette) {
    TempDir dir;
    Fixture f;
    f.version = 3, f.bits = 1, f.planes = 4, f.xMax = 7, f.bytesPerPlaneRow = 1;
    f.headerPalette = Bytes(48, 0x77);  // not consulted
    // The planes decode to 0xFF, 0x00, 0xFF, 0x00, so bits 0 and 2 are set in all eight pixels: 1
    // + 4 = 5.
    f.data = {0xC1, 0xFF, 0x00, 0xC1, 0xFF, 0x00};  // pixels of index 5
    const std::string name = dir.path("v3.pcx");
    writeFile(name, makePcx(f));
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, Bytes(8, 5));
    // Index bits 2, 1 and 0 add 168 to red, green and blue, and bit 3 adds 84 to all three. Index
    // 6 is the exception, with green at 84 instead of 168.
    const int expected[16][3] = {{0, 0, 0},       {0, 0, 168},    {0, 168, 0},    {0, 168, 168},
                                 {168, 0, 0},     {168, 0, 168},  {168, 84, 0},   {168, 168, 168},
                                 {84, 84, 84},    {84, 84, 252},  {84, 252, 84},  {84, 252, 252},
                                 {252, 84, 84},   {252, 84, 252}, {252, 252, 84}, {252, 252, 252}};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.red[i], expected[i][0]);
        EXPECT_EQ(m.green[i], expected[i][1]);
        EXPECT_EQ(m.blue[i], expected[i][2]);
    }
}

TEST(PcxReader, TheTrailerCountsOnlyWithItsMarkerAndForMoreThanSixteenColours) {
    TempDir dir;
    const std::string name = dir.path("t.pcx");
    Bytes headerPalette;
    // Red starts at 100 so that the two palettes can be told apart: entry 1 is 101 here and 1 in
    // the ramp trailer.
    for (int i = 0; i < 16; ++i) headerPalette.insert(headerPalette.end(), {uint8_t(100 + i), 1, 2});
    struct Case {
        const char *name;
        int version, bits, planes;
        int marker;
        int expectedRed1;
    };
    const Case cases[] = {
        {"version 5, marker 12", 5, 8, 1, 12, 1},
        {"version 5, marker 13: header palette", 5, 8, 1, 13, 101},
        {"version 4: no trailer", 4, 8, 1, 12, 101},
        {"16 colours: the header holds them all", 5, 1, 4, 12, 101},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.version = c.version, f.bits = c.bits, f.planes = c.planes, f.xMax = 7, f.bytesPerPlaneRow = c.bits == 8 ? 8 : 1;
        f.headerPalette = headerPalette;
        f.data = Bytes(size_t(f.bytesPerPlaneRow * c.planes), 0);
        f.trailer = rampTrailer(c.marker);
        writeFile(name, makePcx(f));
        MapRead m = readPcx(name);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.red[1], c.expectedRed1);
        // The check on entry 20 is limited to 8-bit files, because a 16-colour palette ends at
        // entry 15.
        if (c.bits == 8) {
            EXPECT_EQ(m.red[20], c.expectedRed1 == 1 ? 20 : 0);  // past the header: black
        }
    }
}

TEST(PcxReader, PackedPixelsOfTwoAndFourBits) {
    TempDir dir;
    const std::string name = dir.path("p.pcx");
    Fixture f;
    f.bits = 4, f.xMax = 2, f.bytesPerPlaneRow = 2;
    // The high bits of a byte come first: 0x12, 0x30 gives 1, 2, 3 and the last four bits are
    // unused. In the 2-bit file below, 0x1B is 00 01 10 11, giving 0, 1, 2, 3, and the top bits of
    // 0x80 give the fifth pixel, 2.
    f.data = {0x12, 0x30};
    writeFile(name, makePcx(f));
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 16);
    EXPECT_EQ(m.pixels, (Bytes{1, 2, 3}));
    f.bits = 2, f.xMax = 4;
    f.data = {0x1B, 0x80};
    writeFile(name, makePcx(f));
    m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 4);
    EXPECT_EQ(m.pixels, (Bytes{0, 1, 2, 3, 2}));
}

TEST(PcxReader, MoreThanEightBitsPerPixelAreRefused) {
    TempDir dir;
    const std::string name = dir.path("deep.pcx");
    struct Case {
        const char *name;
        int bits, planes;
    };
    // Two 4-bit planes make eight bits in total and are still refused, so the layout counts as
    // well as the sum.
    const Case cases[] = {
        {"nine 1-bit planes (512 colours)", 1, 9},
        {"16 bits in one plane", 16, 1},
        {"no planes", 1, 0},
        {"two 4-bit planes", 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.bits = c.bits, f.planes = c.planes, f.xMax = 3, f.yMax = 1, f.bytesPerPlaneRow = 4;
        f.data = Bytes(64, 1);
        writeFile(name, makePcx(f));
        LeakCheck leaks;
        MapRead m = readPcx(name);
        EXPECT_EQ(m.status, IMAGE_ERR_BAD_FORMAT);
        EXPECT_TRUE(m.imageNull);
        EXPECT_EQ(callInfo(vek::pcx::readInfo, nullptr, nullptr, nullptr, name.c_str(), 5), IMAGE_ERR_BAD_FORMAT);
    }
}

TEST(PcxReader, PlaneRowsShorterThanTheWidthLeaveTheRestZero) {
    TempDir dir;
    const std::string name = dir.path("short.pcx");
    // 8 bits: 3 bytes per plane row for 5 pixels; a run reaching past the plane row is cut there
    // and the next row starts afresh.
    Fixture f;
    f.xMax = 4, f.yMax = 1, f.bytesPerPlaneRow = 3;
    // The run of five 7s fills the three bytes of the first plane row and its other two are
    // dropped, not carried into the next row, which therefore begins with 1.
    f.data = {0xC5, 7, 1, 2, 3};
    writeFile(name, makePcx(f));
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, (Bytes{7, 7, 7, 0, 0, 1, 2, 3, 0, 0}));
    // Four 1-bit planes of 1 byte for 12 pixels.
    Fixture p;
    p.bits = 1, p.planes = 4, p.xMax = 11, p.bytesPerPlaneRow = 1;
    // The planes are 0xFF, 0x00, 0x00, 0x01. Pixels 0 to 6 get bit 0 alone; pixel 7 also gets bit
    // 3 and becomes 9. Pixels 8 to 11 have no source bytes and stay 0.
    p.data = {0xC1, 0xFF, 0x00, 0x00, 0x01};
    writeFile(name, makePcx(p));
    for (int packed : {0, 1}) {
        m = readPcx(name, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, (Bytes{1, 1, 1, 1, 1, 1, 1, 9, 0, 0, 0, 0}));
    }
}

TEST(PcxReader, FilesTooShortForTheirPictureAreRefusedBeforeAllocating) {
    TempDir dir;
    const std::string name = dir.path("big.pcx");
    Fixture f;
    // The upper corner counts as unsigned, so this is 65536 pixels each way, against two data
    // bytes that can yield 63 at the very most.
    f.xMax = 0xFFFF, f.yMax = 0xFFFF, f.bytesPerPlaneRow = 0xFFFF;
    f.data = {0xFF, 0};
    writeFile(name, makePcx(f));
    LeakCheck leaks;
    MapRead m = readPcx(name);
    EXPECT_EQ(m.status, IMAGE_ERR_READ);
    EXPECT_TRUE(m.imageNull);
    // A plane row length far below the width: 65536 pixels a row from a byte or two.
    f.bytesPerPlaneRow = 1;
    // Runs could stretch this many coded bytes over 65536 one-byte rows, so the length of the file
    // does not rule the picture out. The answer is therefore IMAGE_ERR_CORRUPT and not
    // IMAGE_ERR_READ.
    f.data = Bytes(0x10000, 0xC1);
    writeFile(name, makePcx(f));
    m = readPcx(name);
    EXPECT_EQ(m.status, IMAGE_ERR_CORRUPT);
    EXPECT_TRUE(m.imageNull);
    // Nothing to decode at all.
    f.bytesPerPlaneRow = 0;
    f.data = {};
    writeFile(name, makePcx(f));
    EXPECT_EQ(readPcx(name).status, IMAGE_ERR_CORRUPT);
    // A hundred bytes cannot hold the 128-byte header.
    writeFile(name, Bytes(100, 10));
    EXPECT_EQ(readPcx(name).status, IMAGE_ERR_READ);
    EXPECT_EQ(callInfo(vek::pcx::readInfo, nullptr, nullptr, nullptr, name.c_str(), 5), IMAGE_ERR_READ);
    EXPECT_EQ(readPcx(dir.path("missing.pcx")).status, IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(callInfo(vek::pcx::readInfo, nullptr, nullptr, nullptr, dir.path("missing.pcx").c_str(), 5),
              IMAGE_ERR_CANNOT_OPEN);
}

// Data that end inside the picture (a run cut by the end of the file, rows missing) are an error
// and nothing is handed over, by every entry point.
TEST(PcxReader, DataEndingEarlyAreAnError) {
    TempDir dir;
    const std::string name = dir.path("cut.pcx");
    struct Case {
        const char *what;
        // The picture needs 12 decoded bytes. The first case ends on a count without its value,
        // the second gives 8 bytes, and the third gives 8 + 3 = 11.
        Bytes data;
    } cases[] = {{"a run cut", {5, 6, 7, 8, 0xC9}},
                 {"a row missing", {5, 6, 7, 8, 1, 2, 3, 4}},
                 {"one byte short", {5, 6, 7, 8, 1, 2, 3, 4, 0xC3, 9}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.xMax = 3, f.yMax = 2, f.bytesPerPlaneRow = 4;
        f.data = c.data;
        writeFile(name, makePcx(f));
        LeakCheck leaks;
        for (int packed : {0, 1}) {
            MapRead m = readPcx(name, packed);
            EXPECT_EQ(m.status, IMAGE_ERR_READ);
            EXPECT_TRUE(m.imageNull);
        }
        // The general entry point has to pass on the same error and leave the caller's pointer
        // null.
        unsigned char *rgb = nullptr;
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, nullptr, name.c_str(), -1, nullptr, 0), IMAGE_ERR_READ);
        EXPECT_EQ(rgb, nullptr);
    }
    // The whole data read.
    Fixture whole;
    whole.xMax = 3, whole.yMax = 2, whole.bytesPerPlaneRow = 4;
    whole.data = {5, 6, 7, 8, 1, 2, 3, 4, 0xC4, 9};
    writeFile(name, makePcx(whole));
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, (Bytes{5, 6, 7, 8, 1, 2, 3, 4, 9, 9, 9, 9}));
}

TEST(PcxReader, AStopHandsTheRowsMadeWithTheStopAnswer) {
    TempDir dir;
    const std::string name = dir.path("s.pcx");
    Fixture f;
    f.xMax = 1, f.yMax = 2, f.bytesPerPlaneRow = 2;
    f.data = {1, 2, 3, 4, 5, 6};
    writeFile(name, makePcx(f));
    for (int packed : {0, 1}) {
        SCOPED_TRACE(packed);
        StopFunction stop(1, 42);
        LeakCheck leaks;
        MapRead m = readPcx(name, packed, stop.id());
        EXPECT_EQ(m.status, 42);
        ASSERT_FALSE(m.imageNull);
        // The stop comes at row index 1, so row 0 is complete and the other two rows are zero,
        // whether packed output was asked for or not.
        EXPECT_EQ(m.pixels, (Bytes{1, 2, 0, 0, 0, 0}));
        ASSERT_EQ(stop.calls(), 2);
        EXPECT_EQ(stop.args()[1], (std::vector<int>{3, 1}));
    }
}

TEST(PcxReader, SignedLowerCorner) {
    TempDir dir;
    const std::string name = dir.path("c.pcx");
    Fixture f;
    // Read as signed, -2 to 0 spans 0 - (-2) + 1 = 3 pixels. Taken as unsigned, the lower corner
    // would be 65534 and lie beyond the upper one.
    f.xMin = -2, f.xMax = 0, f.yMin = 10, f.yMax = 10, f.bytesPerPlaneRow = 3;
    f.data = {1, 2, 3};
    writeFile(name, makePcx(f));
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.size.x, 3);
    EXPECT_EQ(m.size.y, 1);
    EXPECT_EQ(m.pixels, (Bytes{1, 2, 3}));
    f.xMin = 5, f.xMax = 4;  // no pixels
    writeFile(name, makePcx(f));
    EXPECT_EQ(readPcx(name).status, IMAGE_ERR_BAD_FORMAT);
}

TEST(PcxReader, OnePlaneOfOneBitIsReportedAsSixteenColours) {
    TempDir dir;
    const std::string name = dir.path("m.pcx");
    Fixture f;
    f.bits = 1, f.xMax = 9, f.bytesPerPlaneRow = 2;
    f.headerPalette = {0, 0, 0, 255, 255, 255};
    f.data = {0x80, 0x40};
    writeFile(name, makePcx(f));
    int mode = 0;
    ASSERT_EQ(callInfo(vek::pcx::readInfo, nullptr, &mode, nullptr, name.c_str(), 5), 0);
    EXPECT_EQ(mode, COLORMODE_16COLOR);
    MapRead m = readPcx(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 2);
    // Bit 7 of the first byte is pixel 0 and bit 6 of the second is pixel 9. The palette has two
    // entries although readInfo names the 16-colour mode, so callers must take the size from the
    // count.
    EXPECT_EQ(m.pixels, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m.red[1], 255);
}

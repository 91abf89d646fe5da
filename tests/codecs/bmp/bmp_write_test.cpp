/*
 * Drives the BMP map and RGB writers and compares the files they leave, mostly byte for byte, with
 * headers, palettes and rows assembled by hand. Small helpers build a picture, pass it to a writer
 * as plain or pack-byte rows, and lay out the expected bytes. Some tests also read the file back
 * through the BMP readers, so a layout error shared by writer and reader still shows up in the
 * byte comparison. The rest cover refused arguments, files that cannot be opened or written, and
 * stop functions that end a write partway. Each test works in its own TempDir.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/bmp/bmp.h"
#include "color/dither.h"
#include "core/bytes.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// The 54 header bytes the writers produce.
Bytes expectedHeaders(uint32_t fileSize, uint32_t dataOffset, int32_t x, int32_t y, int bits) {
    // A 14-byte file header and a 40-byte info header, all little-endian. The last 24 bytes are
    // zero, so the compression, image size, resolution and colour count fields are all expected to
    // be 0, even when a palette follows.
    vek::ByteWriter w;
    w.u8('B').u8('M').le32(fileSize).le32(0).le32(dataOffset);
    w.le32(40).le32(uint32_t(x)).le32(uint32_t(y)).le16(1).le16(uint32_t(bits)).fill(0, 24);
    return w.data();
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Indices are one byte per pixel, top row first. The palette is three parallel arrays, and the
// helpers take its length from red alone, so green and blue must be at least as long.
struct MapPicture {
    ImageSize size;
    Bytes indices;
    Bytes red, green, blue;
};

// 5x2 indices and three palette entries.
MapPicture fiveWide() {
    return {{5, 2}, {1, 2, 0, 1, 2, 2, 1, 0, 2, 1}, {255, 0, 10}, {0, 255, 20}, {0, 0, 30}};
}

// The 0 after mode marks plain index rows, where writePacked passes 1 for an array of row
// pointers. A stop of 0 means no stop function.
int writeMap(const std::string &name, const MapPicture &p, int mode, int stop = 0) {
    return callWriteMap(vek::bmp::writeMap, name.c_str(), IMAGEFILE_BMP, p.indices.data(), p.red.data(), p.green.data(), p.blue.data(), int(p.red.size()), &p.size, mode, 0, stop);
}

// A literal-only pack-byte coding of a map image (rows of fewer than 128 bytes); rows listed in
// `absent` are left null.
std::vector<Bytes> literalRows(const MapPicture &p, std::vector<int> absent = {}) {
    std::vector<Bytes> rows;
    for (int r = 0; r < p.size.y; ++r) {
        // The count byte comes first, then that many literal indices: row 0 of fiveWide becomes 5,
        // 1, 2, 0, 1, 2. A count of 128 or more would no longer read as a literal run, hence the
        // width limit.
        Bytes row{uint8_t(p.size.x)};
        row.insert(row.end(), p.indices.begin() + r * p.size.x, p.indices.begin() + (r + 1) * p.size.x);
        // An empty row is the marker that writePacked turns into a null pointer.
        if (std::find(absent.begin(), absent.end(), r) != absent.end()) row.clear();
        rows.push_back(row);
    }
    return rows;
}

// The pointers refer into rows, so the caller must keep rows alive and unchanged during the call.
int writePacked(const std::string &name, const MapPicture &p, std::vector<Bytes> &rows, int mode) {
    std::vector<unsigned char *> pointers;
    for (Bytes &r : rows) pointers.push_back(r.empty() ? nullptr : r.data());
    return callWriteMap(vek::bmp::writeMap, name.c_str(), IMAGEFILE_BMP, pointers.data(), p.red.data(), p.green.data(), p.blue.data(), int(p.red.size()), &p.size, mode, 1, 0);
}

// Row-planar picture from (red, green, blue) pixels listed top row first.
Bytes planar(const std::vector<std::array<int, 3>> &pixels, int width) {
    Bytes interleaved;
    for (const auto &p : pixels)
        for (int c : p) interleaved.push_back(uint8_t(c));
    // The height is pixels divided by width, rounded down, so the pixel list must hold whole rows.
    return interleavedToPlanar(interleaved, width, int(pixels.size()) / width);
}

}  // namespace

TEST(BmpRgbWriter, TrueColourRowsAreTwelveBytesForThreePixels) {
    TempDir dir;
    const ImageSize size{3, 2};
    const Bytes image = planar({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, 3);
    ASSERT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("a.bmp").c_str(), IMAGEFILE_BMP, image.data(), &size, COLORMODE_RGB, 0, 0), 0);
    // Three pixels take 9 bytes and are padded to a multiple of 4, which gives 12. Two rows after
    // 54 header bytes make 78. Pixels are stored blue, green, red, so (10, 20, 30) appears as 30,
    // 20, 10.
    const Bytes expected = concat({expectedHeaders(78, 54, 3, 2, 24),
                                   {30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0},  // bottom row first
                                   {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}});
    EXPECT_EQ(readFile(dir.path("a.bmp")), expected);
    RgbRead back = readRgb(dir.path("a.bmp"));
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.pixels, image);
}

TEST(BmpRgbWriter, GreyscaleWritesTheRampAndOneGreyValuePerPixel) {
    TempDir dir;
    const ImageSize size{2, 1};
    const Bytes image = planar({{0, 255, 0}, {10, 20, 30}}, 2);
    ASSERT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("a.bmp").c_str(), IMAGEFILE_BMP, image.data(), &size, COLORMODE_GREYSCALE, 0, 0), 0);
    Bytes ramp;
    // Palette entry i is the grey (i, i, i) plus a zero byte, 1024 bytes in all, so a pixel's
    // index is its grey value.
    for (int i = 0; i < 256; ++i) ramp.insert(ramp.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    // The greys match the usual luma weights: pure green gives 0.587 * 255 = 149.7, stored as 150,
    // and (10, 20, 30) gives 2.99 + 11.74 + 3.42 = 18.15, stored as 18. Two padding bytes complete
    // the row.
    EXPECT_EQ(readFile(dir.path("a.bmp")),
              concat({expectedHeaders(54 + 1024 + 4, 54 + 1024, 2, 1, 8), ramp, {150, 18, 0, 0}}));
}

TEST(BmpMapWriter, FourBitRowsPackTwoPixelsPerByte) {
    TempDir dir;
    const MapPicture p = fiveWide();
    ASSERT_EQ(writeMap(dir.path("a.bmp"), p, COLORMODE_16COLOR), 0);
    // Entries are stored blue, green, red, zero, so the third colour (10, 20, 30) becomes 30, 20,
    // 10, 0. The resize pads the three entries to the 16 that a 4-bit file carries.
    Bytes palette = {0, 0, 255, 0, 0, 255, 0, 0, 30, 20, 10, 0};
    palette.resize(64, 0);
    // Five pixels need three bytes, padded to four, so two rows take 8. The left pixel of each
    // pair goes in the high nibble: 1, 2 becomes 0x12.
    const Bytes expected = concat({expectedHeaders(54 + 64 + 8, 54 + 64, 5, 2, 4), palette,
                                   {0x21, 0x02, 0x10, 0},  // bottom row 2 1 0 2 1: the last low nibble is 0
                                   {0x12, 0x01, 0x20, 0}});
    EXPECT_EQ(readFile(dir.path("a.bmp")), expected);
}

TEST(BmpMapWriter, EightBitRowsAndRoundTrip) {
    TempDir dir;
    const MapPicture p = fiveWide();
    ASSERT_EQ(writeMap(dir.path("a.bmp"), p, COLORMODE_256COLOR), 0);
    const Bytes file = readFile(dir.path("a.bmp"));
    ASSERT_EQ(file.size(), 54u + 1024 + 2 * 8);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), expectedHeaders(54 + 1024 + 16, 54 + 1024, 5, 2, 8));
    // Each row has 5 index bytes and 3 padding bytes, with the bottom row first.
    EXPECT_EQ(Bytes(file.begin() + 54 + 1024, file.end()), (Bytes{2, 1, 0, 2, 1, 0, 0, 0, 1, 2, 0, 1, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 54 + 12, file.begin() + 54 + 1024), Bytes(1012, 0));  // unused entries
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        ASSERT_EQ(writeMap(dir.path("b.bmp"), p, mode), 0);
        MapRead back = readMap(dir.path("b.bmp"), 0);
        ASSERT_EQ(back.status, 0);
        EXPECT_EQ(back.pixels, p.indices);
        // The reader reports the full table of the file's depth, not the three colours supplied,
        // so only the first three entries are compared with the source.
        EXPECT_EQ(back.count, mode == COLORMODE_16COLOR ? 16 : 256);
        EXPECT_EQ(Bytes(back.red.begin(), back.red.begin() + 3), p.red);
    }
}

TEST(BmpMapWriter, PackByteRowsWriteTheSameFileAndNullRowsAreZero) {
    TempDir dir;
    const MapPicture p = fiveWide();
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(writeMap(dir.path("plain.bmp"), p, mode), 0);
        auto rows = literalRows(p);
        LeakCheck leaks;
        ASSERT_EQ(writePacked(dir.path("packed.bmp"), p, rows, mode), 0);
        // The plain file is the reference here: both row forms must lead to identical bytes,
        // padding included.
        EXPECT_EQ(readFile(dir.path("packed.bmp")), readFile(dir.path("plain.bmp")));

        auto withAbsent = literalRows(p, {0});
        ASSERT_EQ(writePacked(dir.path("absent.bmp"), p, withAbsent, mode), 0);
        MapRead back = readMap(dir.path("absent.bmp"), 0);
        ASSERT_EQ(back.status, 0);
        Bytes expected = p.indices;
        // Row 0 was passed as null, so its five pixels must read back as index 0 while row 1 keeps
        // its own.
        std::fill(expected.begin(), expected.begin() + 5, 0);
        EXPECT_EQ(back.pixels, expected);
    }
}

TEST(BmpRgbWriter, PaletteModesReproduceAPictureOfFewColours) {
    // Colours the median cut reproduces exactly (cell values times 8), so dithering adds no error.
    const std::vector<std::array<int, 3>> pixels = {{0, 0, 0},    {248, 248, 248}, {248, 0, 0}, {0, 0, 248},
                                                    {0, 248, 0},  {0, 0, 0},       {248, 0, 0}, {128, 64, 32},
                                                    {248, 248, 248}, {0, 248, 0}, {128, 64, 32}, {0, 0, 248}};
    const ImageSize size{4, 3};
    const Bytes image = planar(pixels, 4);
    TempDir dir;
    // The picture has six distinct colours, which fit even the 16-entry palette.
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        LeakCheck leaks;
        ASSERT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("a.bmp").c_str(), IMAGEFILE_BMP, image.data(), &size, mode, 0, 0), 0);
        // The dither state set up for the palette modes must be released again by the time the
        // writer returns.
        EXPECT_FALSE(vek::dither::initialized());
        ImageSize info{};
        int fileMode = 0;
        ASSERT_EQ(callInfo(vek::bmp::readInfo, &info, &fileMode, nullptr, dir.path("a.bmp").c_str(), IMAGEFILE_BMP), 0);
        EXPECT_EQ(fileMode, mode);
        MapRead back = readMap(dir.path("a.bmp"), 0);
        ASSERT_EQ(back.status, 0);
        Bytes colours;
        // Pixels are compared as colours looked up in the palette, because the order of the
        // palette entries is not fixed by this test.
        for (unsigned char i : back.pixels) colours.insert(colours.end(), {back.red[i], back.green[i], back.blue[i]});
        EXPECT_EQ(interleavedToPlanar(colours, 4, 3), image);
    }
}

TEST(BmpWriters, RefuseModesTheyCannotWrite) {
    TempDir dir;
    const MapPicture p = fiveWide();
    const Bytes rgb(5 * 2 * 3, 7);
    // RGB and greyscale are refused only by the map writer; the RGB writer accepts both, so the
    // second loop leaves them out.
    for (int mode : {0, COLORMODE_RGB, COLORMODE_GREYSCALE, COLORMODE_MONOCHROME, 6}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(writeMap(dir.path("m.bmp"), p, mode), IMAGE_ERR_BAD_ARG);
    }
    for (int mode : {0, COLORMODE_MONOCHROME, 6}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("r.bmp").c_str(), IMAGEFILE_BMP, rgb.data(), &p.size, mode, 0, 0), IMAGE_ERR_BAD_ARG);
    }
    // Zero and negative values are tried in each dimension. A negative height is refused too,
    // although BMP itself can use one for top-down rows.
    for (ImageSize bad : {ImageSize{0, 2}, ImageSize{5, 0}, ImageSize{-5, 2}, ImageSize{5, -2}}) {
        MapPicture q = p;
        q.size = bad;
        EXPECT_EQ(writeMap(dir.path("m.bmp"), q, COLORMODE_256COLOR), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("r.bmp").c_str(), IMAGEFILE_BMP, rgb.data(), &bad, COLORMODE_RGB, 0, 0),
                  IMAGE_ERR_BAD_ARG);
    }
    // Rows whose file would outgrow the 32-bit size field.
    MapPicture huge = p;
    // Each row pads to 2147483648 bytes, so four rows need 8589934592, more than 32 bits can hold.
    // The picture still has only ten indices, so the refusal has to come before any pixel is read.
    huge.size = {INT32_MAX, 4};
    EXPECT_EQ(writeMap(dir.path("m.bmp"), huge, COLORMODE_256COLOR), IMAGE_ERR_BAD_ARG);
    // Refused calls must not leave even an empty file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

TEST(BmpWriters, FileThatCannotBeCreatedOrWritten) {
    TempDir dir;
    const MapPicture p = fiveWide();
    const Bytes rgb(5 * 2 * 3, 7);
    const std::string missing = dir.path("no/such/dir.bmp");
    EXPECT_EQ(writeMap(missing, p, COLORMODE_256COLOR), IMAGE_ERR_CANNOT_OPEN);
    // A palette mode is used so that colours are chosen before the open fails; the dither state
    // must be released on this path as well.
    EXPECT_EQ(callWriteRgb(vek::bmp::writeRgb, missing.c_str(), IMAGEFILE_BMP, rgb.data(), &p.size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
    EXPECT_FALSE(vek::dither::initialized());
    // Opening /dev/full succeeds but writing to it fails for lack of space, which separates a
    // write error from an open error. The check is skipped on systems without that device.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(writeMap("/dev/full", p, COLORMODE_256COLOR), IMAGE_ERROR);
        EXPECT_EQ(callWriteRgb(vek::bmp::writeRgb, "/dev/full", IMAGEFILE_BMP, rgb.data(), &p.size, COLORMODE_RGB, 0, 0), IMAGE_ERROR);
    }
}

TEST(BmpWriters, StopLeavesAFullHeaderAndTheRowsBeforeIt) {
    TempDir dir;
    MapPicture p = fiveWide();
    p.size = {5, 4};
    p.indices.resize(20, 1);
    const Bytes rgb(5 * 4 * 3, 100);
    {
        // Two polls pass and the third returns 9, which the writer hands back unchanged. The map
        // writer polls before each row with the row count and row number, so rows 0 and 1 are
        // already written.
        StopFunction stop(2, 9);
        EXPECT_EQ(writeMap(dir.path("m.bmp"), p, COLORMODE_256COLOR, stop.id()), 9);
        EXPECT_EQ(stop.args(), (std::vector<std::vector<int>>{{4, 0}, {4, 1}, {4, 2}}));
        const Bytes file = readFile(dir.path("m.bmp"));
        ASSERT_EQ(file.size(), 54u + 1024 + 2 * 8);
        // The size field holds the shortened length, 1094 bytes, while the height stays at the
        // full 4 rows.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), expectedHeaders(uint32_t(file.size()), 1078, 5, 4, 8));
    }
    // optimiserPolls counts the polls made while the palette is chosen, before any row. rowBytes
    // is one padded row of five pixels: 15 becomes 16 in RGB, 5 becomes 8 at 8 bits, and 3 becomes
    // 4 at 4 bits.
    struct Case {
        int mode, optimiserPolls;
        uint32_t dataOffset, rowBytes;
    };
    for (const Case c : {Case{COLORMODE_RGB, 0, 54, 16}, Case{COLORMODE_GREYSCALE, 0, 1078, 8},
                         Case{COLORMODE_16COLOR, 4, 118, 4}, Case{COLORMODE_256COLOR, 4, 1078, 8}}) {
        SCOPED_TRACE(c.mode);
        // Lets the palette polls and the first row's poll pass, then stops at the second row. That
        // makes optimiserPolls + 2 calls and leaves exactly one row in the file.
        StopFunction stop(c.optimiserPolls + 1, 3);
        EXPECT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("r.bmp").c_str(), IMAGEFILE_BMP, rgb.data(), &p.size, c.mode, 0, stop.id()), 3);
        EXPECT_EQ(stop.calls(), c.optimiserPolls + 2);
        // Unlike the map writer, the RGB writer gives its stop function no progress: both
        // arguments are 0.
        for (const auto &args : stop.args()) EXPECT_EQ(args, (std::vector<int>{0, 0}));
        EXPECT_FALSE(vek::dither::initialized());
        const Bytes file = readFile(dir.path("r.bmp"));
        ASSERT_EQ(file.size(), c.dataOffset + c.rowBytes);
        // Offset 2 is the file size field, which must match the shortened file; offset 22 is the
        // height, still the full 4.
        EXPECT_EQ(vek::getLe32(&file[2]), file.size());
        EXPECT_EQ(vek::getLe32(&file[22]), 4u);
    }
    // A stop while the palette is chosen ends the write before the file is made.
    StopFunction early(0, 1);
    EXPECT_EQ(callWriteRgb(vek::bmp::writeRgb, dir.path("s.bmp").c_str(), IMAGEFILE_BMP, rgb.data(), &p.size, COLORMODE_256COLOR, 0, early.id()),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir.path("s.bmp")));
}

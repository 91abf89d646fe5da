/*
 * Checks the Sun raster writer against files assembled byte by byte, and the reader against files
 * built from a Fixture. Writer tests call writeMap or writeRgb and compare bytes or file sizes;
 * reader tests fill in a Fixture, store it with makeSun and writeFile, and look at the MapRead
 * that readSun returns. Two rules hold in both halves: a stored row takes an even number of bytes,
 * and a stop makes the codec return 1 whatever value the stop gave.
 */
#include <gtest/gtest.h>

#include "codecs/sunraster/sunraster.h"
#include "tests/codecs/sunraster/sunraster_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::sunraster;

namespace {

// Builds the 32-byte header as eight big-endian words, with fixed values for what these tests do
// not vary: depth 8, type 1 for plain rows and map type 1 for separate red, green and blue tables.
Bytes header(uint32_t x, uint32_t y, uint32_t length, uint32_t mapLength) {
    Bytes b;
    for (uint32_t v : {0x59A66A95u, x, y, 8u, length, 1u, 1u, mapLength})
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(SunRasterWriter, OddWidthRowsGetAPadByte) {
    TempDir dir;
    const std::string name = dir.path("a.rs");
    const ImageSize size{3, 2};
    const Bytes map = {0, 1, 2, 2, 1, 0};
    const unsigned char red[3] = {10, 20, 30}, green[3] = {40, 50, 60}, blue[3] = {70, 80, 90};
    LeakCheck leaks;
    ASSERT_EQ(callWriteMap(vek::sunraster::writeMap, name.c_str(), 10, map.data(), red, green, blue, 3, &size, COLORMODE_256COLOR, 0, 0),
              0);
    // 4 bytes per row: 3 indices and a zero; the length field is 4 * y.
    const Bytes expected =
        cat({header(3, 2, 8, 9), {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 1, 2, 0}, {2, 1, 0, 0}});
    EXPECT_EQ(readFile(name), expected);

    // Pack-byte rows give the same file.
    Bytes r0 = {3, 0, 1, 2}, r1 = {3, 2, 1, 0};
    // With the flag after the mode set to 1, the pixels come as an array of row pointers instead
    // of one block. Each row here is a 3 followed by its three indices.
    unsigned char *rows[2] = {r0.data(), r1.data()};
    const std::string packed = dir.path("b.rs");
    ASSERT_EQ(callWriteMap(vek::sunraster::writeMap, packed.c_str(), 10, rows, red, green, blue, 3, &size, COLORMODE_256COLOR, 1, 0),
              0);
    EXPECT_EQ(readFile(packed), expected);
}

TEST(SunRasterWriter, EvenWidthRowsAndGreyLevels) {
    TempDir dir;
    const std::string name = dir.path("g.rs");
    const ImageSize size{2, 1};
    const Bytes rgb = {255, 0, 0, 255, 0, 255};  // (255, 0, 0) and (0, 255, 255)
    // 0.30 * 255 + 0.5 gives 77 for the first pixel, and (0.59 + 0.11) * 255 + 0.5 gives 179 for
    // the second.
    ASSERT_EQ(callWriteRgb(vek::sunraster::writeRgb, name.c_str(), 10, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), 0);
    const Bytes file = readFile(name);
    ASSERT_EQ(file.size(), 32u + 768 + 2);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), header(2, 1, 2, 768));
    EXPECT_EQ(file[32 + 200], 200);        // the grey ramp, red table
    EXPECT_EQ(file[32 + 512 + 200], 200);  // blue table
    EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{77, 179}));
}

TEST(SunRasterWriter, TrueColourGoesThroughAnOptimisedPalette) {
    TempDir dir;
    const std::string name = dir.path("c.rs");
    const ImageSize size{3, 1};
    const Bytes rgb = {0, 255, 255, 0, 255, 255, 0, 255, 255};  // black, white, white
    ASSERT_EQ(callWriteRgb(vek::sunraster::writeRgb, name.c_str(), 10, rgb.data(), &size, COLORMODE_256COLOR, 0, 0), 0);
    MapRead m = readSun(name);
    ASSERT_EQ(m.status, 0);
    // White comes back as 248, which is 255 with its low three bits cleared, so the palette does
    // not keep the full 8 bits of a colour.
    EXPECT_EQ(m.colours(), (Bytes{0, 0, 0, 248, 248, 248, 248, 248, 248}));
    EXPECT_EQ(readFile(name).size(), 32u + 6 + 4);  // two colours, one padded row
}

TEST(SunRasterWriter, RefusesOtherModesAndSizes) {
    TempDir dir;
    const std::string name = dir.path("x.rs");
    const Bytes map(4, 0), rgb(12, 0);
    const unsigned char p[2] = {0, 255};
    // huge has 2^32 pixels, one more than a 32-bit field can hold. The map has just 4 bytes, so
    // that size must be refused before the pixels are read.
    const ImageSize size{2, 2}, huge{65536, 65536}, empty{3, 0};
    for (int mode : {COLORMODE_RGB, COLORMODE_16COLOR, COLORMODE_GREYSCALE, COLORMODE_MONOCHROME, 0}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(callWriteMap(vek::sunraster::writeMap, name.c_str(), 10, map.data(), p, p, p, 2, &size, mode, 0, 0),
                  IMAGE_ERR_BAD_ARG);
    }
    // Greyscale is missing from this list because writeRgb accepts it, while writeMap takes 256
    // colours alone.
    for (int mode : {COLORMODE_RGB, COLORMODE_16COLOR, COLORMODE_MONOCHROME, 7}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(callWriteRgb(vek::sunraster::writeRgb, name.c_str(), 10, rgb.data(), &size, mode, 0, 0), IMAGE_ERR_BAD_ARG);
    }
    // The length field holds all the rows' bytes in 32 bits.
    EXPECT_EQ(callWriteMap(vek::sunraster::writeMap, name.c_str(), 10, map.data(), p, p, p, 2, &huge, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(callWriteMap(vek::sunraster::writeMap, name.c_str(), 10, map.data(), p, p, p, 2, &empty, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(readFile(name), Bytes{});
    EXPECT_EQ(callWriteMap(vek::sunraster::writeMap, dir.path("no/such.rs").c_str(), 10, map.data(), p, p, p, 2, &size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
}

TEST(SunRasterWriter, AStopEndsTheRowsAndReturnsOne) {
    TempDir dir;
    const std::string name = dir.path("s.rs");
    const ImageSize size{4, 3};
    const Bytes map(12, 1);
    const unsigned char p[2] = {0, 255};
    // The third call returns 5, after two rows are out, and the writer reports 1 instead. The stop
    // is given the row count and the row's index, here 3 and 2.
    StopFunction stop(2, 5);
    LeakCheck leaks;
    EXPECT_EQ(callWriteMap(vek::sunraster::writeMap, name.c_str(), 10, map.data(), p, p, p, 2, &size, COLORMODE_256COLOR, 0, stop.id()),
              1);
    EXPECT_EQ(stop.args()[2], (std::vector<int>{3, 2}));
    EXPECT_EQ(readFile(name).size(), 32u + 6 + 2 * 4);
}

TEST(SunRasterReader, RowLengthsOfEveryDepth) {
    TempDir dir;
    const std::string name = dir.path("d.rs");
    struct Case {
        const char *name;
        uint32_t width, depth;
        Bytes row;  // one stored row, pad byte included
        Bytes pixels;
    };
    // Samples are taken from the high bits down: 0x1B is 00 01 10 11, so 0, 1, 2, 3. Twenty 1-bit
    // pixels need 3 bytes, and a pad makes 4. The pads are not zero, so one taken for the start of
    // the next row would show.
    const Case cases[] = {
        {"1 bit, 10 pixels: 2 bytes, no pad", 10, 1, {0x80, 0x40}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"1 bit, 20 pixels: 3 bytes and a pad", 20, 1, {0xFF, 0x00, 0xA0, 0xEE},
         {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"2 bits, 5 pixels: 2 bytes", 5, 2, {0x1B, 0xC0}, {0, 1, 2, 3, 3}},
        {"4 bits, 5 pixels: 3 bytes and a pad", 5, 4, {0x12, 0x34, 0x50, 0x99}, {1, 2, 3, 4, 5}},
        {"8 bits, 3 pixels: 3 bytes and a pad", 3, 8, {7, 8, 9, 0x55}, {7, 8, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.width = c.width, f.height = 2, f.depth = c.depth;
        f.map = rampMap(1 << c.depth);
        // The row is stored twice because a wrong row length shows only from the second row on.
        f.data = cat({c.row, c.row});
        writeFile(name, makeSun(f));
        for (int packed : {0, 1}) {
            LeakCheck leaks;
            MapRead m = readSun(name, packed);
            ASSERT_EQ(m.status, 0);
            EXPECT_EQ(m.size.x, int(c.width));
            EXPECT_EQ(m.size.y, 2);
            EXPECT_EQ(m.count, 1 << c.depth);
            EXPECT_EQ(m.pixels, cat({c.pixels, c.pixels}));
            // Entry 1 of the ramp is (1, 101, 254), three different values, so swapped tables
            // would be noticed.
            EXPECT_EQ(m.green[1], 101);
            EXPECT_EQ(m.blue[1], 254);
        }
        int mode = 0;
        ImageSize size{};
        ASSERT_EQ(callInfo(vek::sunraster::readInfo, &size, &mode, nullptr, name.c_str(), 10), 0);
        EXPECT_EQ(size.x, int(c.width));
        EXPECT_EQ(mode, c.depth == 1 ? COLORMODE_MONOCHROME : c.depth == 8 ? COLORMODE_256COLOR : COLORMODE_16COLOR);
    }
}

TEST(SunRasterReader, RunLengthData) {
    TempDir dir;
    const std::string name = dir.path("r.rs");
    struct Case {
        const char *name;
        uint32_t width, height;
        Bytes data;
        Bytes pixels;
    };
    // 0x80 is the escape: followed by 0 it stands for itself, and followed by n and v it stands
    // for n + 1 copies of v. Runs ignore row ends, so {0x80, 5, 9, 1, 0} is 9 9 9 9 9 9 1 0, which
    // splits into 9 9 9 (9) and 9 9 1 (0), the pads in brackets.
    const Case cases[] = {
        {"0x80 0x00 is one byte 0x80", 2, 1, {0x80, 0x00, 0x05}, {0x80, 0x05}},
        {"0x80 0x02 0x07 is three bytes 7", 3, 1, {0x80, 0x02, 0x07, 0x00}, {7, 7, 7}},
        {"the pad byte is coded too", 3, 2, {1, 2, 3, 0, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 6}},
        // Rows of 4 bytes (3 pixels and the pad): one run of 6 covers the first row and half the
        // second, and reads the same as runs that stop at the row's end.
        {"a run carried into the next row", 3, 2, {0x80, 0x05, 9, 1, 0}, {9, 9, 9, 9, 9, 1}},
        {"the same rows coded per row", 3, 2, {0x80, 0x03, 9, 9, 9, 1, 0}, {9, 9, 9, 9, 9, 1}},
        {"the last pad byte left out", 3, 2, {0x80, 0x03, 9, 9, 9, 1}, {9, 9, 9, 9, 9, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.width = c.width, f.height = c.height, f.type = 2;
        f.map = rampMap(256);
        f.data = c.data;
        writeFile(name, makeSun(f));
        MapRead m = readSun(name);
        ASSERT_EQ(m.status, 0);
        Bytes expected = c.pixels;
        expected.resize(size_t(c.width) * c.height, 0);
        EXPECT_EQ(m.pixels, expected);
    }
}

// Long run-length data, read ahead in blocks: escapes, literal 0x80s and runs fall on every
// position around the block boundaries (the coded rows are shifted by 0 to 5 leading bytes), and
// each file reads as a plain decoding of its bytes.
// Data that end before the last row's pixels are an error, plain or run-length, and nothing is
// handed over by either entry point.
TEST(SunRasterReader, DataEndingInsideThePictureAreAnError) {
    TempDir dir;
    const std::string name = dir.path("cut.rs");
    struct Case {
        const char *name;
        uint32_t type;
        Bytes data;
    };
    // The picture needs 6 bytes. The first case decodes to three 4s and then a bare escape, the
    // second gives 4 bytes and an escape without its value, the third stops after 4 bytes and the
    // last after 5.
    const Case cases[] = {
        {"a run ending the file early", 2, {0x80, 0x02, 4, 0x80}},
        {"an escape cut after its count", 2, {1, 2, 3, 4, 0x80, 0x01}},
        {"a row missing", 2, {1, 2, 3, 4}},
        {"a plain row cut", 1, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.width = 2, f.height = 3, f.type = c.type;
        f.map = rampMap(256);
        f.data = c.data;
        writeFile(name, makeSun(f));
        LeakCheck leaks;
        for (int packed : {0, 1}) {
            MapRead m = readSun(name, packed);
            EXPECT_TRUE(m.status == IMAGE_ERR_READ) << m.status;
            // Rows decoded before the error are not handed over, so the caller has nothing to
            // free.
            EXPECT_TRUE(m.imageNull);
        }
        unsigned char *rgb = nullptr;
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, nullptr, name.c_str(), IMAGEFILE_SUNRASTER, nullptr, 0),
                  IMAGE_ERR_READ);
        EXPECT_EQ(rgb, nullptr);
    }
}

TEST(SunRasterReader, RunLengthDataAcrossTheReadAheadBlocks) {
    TempDir dir;
    const std::string name = dir.path("long.rs");
    // An even width keeps pad bytes out of the coded data, so data and pixels can be built side by
    // side without regard to rows.
    constexpr uint32_t kWidth = 1000, kHeight = 60;
    for (int shift = 0; shift < 6; ++shift) {
        SCOPED_TRACE(shift);
        Bytes data, pixels;
        for (int i = 0; i < shift; ++i) data.push_back(uint8_t(i + 1)), pixels.push_back(uint8_t(i + 1));
        for (uint32_t k = 0; pixels.size() < kWidth * kHeight; ++k) {
            switch (k % 5) {
            case 0:  // a run of 2 to 9 bytes
                // The count byte is one less than the run: k = 5 writes 0x80 6 5 for seven 5s. The
                // value may itself be 0x80, as at k = 640, and is no escape in that place.
                data.insert(data.end(), {0x80, uint8_t(1 + k % 8), uint8_t(k)});
                pixels.insert(pixels.end(), 2 + k % 8, uint8_t(k));
                break;
            case 1:  // a literal 0x80
                data.insert(data.end(), {0x80, 0x00});
                pixels.push_back(0x80);
                break;
            default:  // plain bytes
                // Taking k modulo 0x7F keeps plain bytes at 0x7E or below, so none can be mistaken
                // for the escape.
                data.push_back(uint8_t(k % 0x7F));
                pixels.push_back(uint8_t(k % 0x7F));
            }
        }
        // The last run may go past the picture's 60000 bytes. The reader has to ignore the excess,
        // so the expected pixels are cut to size.
        pixels.resize(kWidth * kHeight);
        Fixture f;
        f.width = kWidth, f.height = kHeight, f.type = 2;
        f.map = rampMap(256);
        f.data = data;
        writeFile(name, makeSun(f));
        MapRead m = readSun(name);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, pixels);
    }
}

TEST(SunRasterReader, WithoutAColourMap) {
    TempDir dir;
    const std::string name = dir.path("n.rs");
    // One bit: black and white, with bit 1 black as the format (and every peer) has it.
    Fixture f;
    f.width = 8, f.height = 1, f.depth = 1;
    // Eight 1-bit pixels fill one byte, and the second byte is the pad.
    f.data = {0xF0, 0x00};
    writeFile(name, makeSun(f));
    MapRead m = readSun(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.pixels, (Bytes{1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m.colours(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                  255, 255}));
    // Eight bits: grey levels.
    f.depth = 8, f.width = 2;
    f.data = {0, 200};
    writeFile(name, makeSun(f));
    m = readSun(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 256);
    EXPECT_EQ(m.colours(), (Bytes{0, 0, 0, 200, 200, 200}));
}

TEST(SunRasterReader, ColourMapsOfAnyLengthStayInTheirTables) {
    TempDir dir;
    const std::string name = dir.path("m.rs");
    // 300 entries per table: the first 2^depth are taken, the rest skipped.
    Fixture f;
    f.width = 2, f.height = 1, f.depth = 8;
    f.map = Bytes(900, 0);
    // The tables lie 300 bytes apart, a third of the map length. A reader that stepped by 256
    // would look for the green of index 3 at byte 259, still inside the red table.
    for (int i = 0; i < 300; ++i) f.map[size_t(i)] = uint8_t(i), f.map[size_t(300 + i)] = 1, f.map[size_t(600 + i)] = 2;
    f.data = {255, 3};
    writeFile(name, makeSun(f));
    MapRead m = readSun(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.colours(), (Bytes{255, 1, 2, 3, 1, 2}));
    // A short map: the entries it lacks are black.
    f.map = rampMap(2);
    f.data = {1, 2};
    writeFile(name, makeSun(f));
    m = readSun(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.colours(), (Bytes{1, 101, 254, 0, 0, 0}));
    // A length that is not a multiple of 3: the rows follow all of its bytes.
    f.map = rampMap(2);
    // Seven map bytes are two whole entries and one byte over. The rows start after the seventh,
    // or 0xEE would be read as the first pixel.
    f.map.push_back(0xEE);
    writeFile(name, makeSun(f));
    m = readSun(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, (Bytes{1, 2}));
    // A map longer than the file.
    f.mapLength = 3000;
    writeFile(name, makeSun(f));
    m = readSun(name);
    EXPECT_EQ(m.status, IMAGE_ERR_READ);
    EXPECT_TRUE(m.imageNull);
}

TEST(SunRasterReader, HeadersItCannotReadAreRefused) {
    TempDir dir;
    const std::string name = dir.path("h.rs");
    struct Case {
        const char *name;
        Fixture f;
        int status;
    };
    // Starts from a readable 4 x 2 picture of 8 bits and applies the case's change, so that a
    // refusal can be put down to that change.
    auto with = [](auto change) {
        Fixture f;
        f.width = 4, f.height = 2, f.depth = 8;
        f.data = Bytes(8, 1);
        change(f);
        return f;
    };
    // 0x956AA659 is the magic with its bytes reversed. 0x80000000 is 2^31, just too large for a
    // 32-bit int. Three rows of 4 need 12 bytes and there are 8. The huge picture claims 3.6
    // billion pixels from 8 coded bytes, which ends as a read error like other short data.
    const Case cases[] = {
        {"wrong magic", with([](Fixture &f) { f.magic = 0x956AA659; }), IMAGE_ERR_BAD_FORMAT},
        {"3 bits", with([](Fixture &f) { f.depth = 3; }), IMAGE_ERR_BAD_FORMAT},
        {"no depth", with([](Fixture &f) { f.depth = 0; }), IMAGE_ERR_BAD_FORMAT},
        {"no width", with([](Fixture &f) { f.width = 0; }), IMAGE_ERR_BAD_FORMAT},
        {"a width beyond 31 bits", with([](Fixture &f) { f.width = 0x80000000; }), IMAGE_ERR_BAD_FORMAT},
        {"plain rows missing", with([](Fixture &f) { f.height = 3; }), IMAGE_ERR_READ},
        {"a huge picture from run-length data", with([](Fixture &f) { f.width = f.height = 60000, f.type = 2; }),
         IMAGE_ERR_READ},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(name, makeSun(c.f));
        LeakCheck leaks;
        MapRead m = readSun(name);
        EXPECT_EQ(m.status, c.status);
        EXPECT_TRUE(m.imageNull);
        // readInfo is asked only about files whose header is at fault; the other cases fail in the
        // rows.
        if (c.status == IMAGE_ERR_BAD_FORMAT) {
            EXPECT_EQ(callInfo(vek::sunraster::readInfo, nullptr, nullptr, nullptr, name.c_str(), 10), IMAGE_ERR_BAD_FORMAT);
        }
    }
    // Twenty bytes cannot hold the 32-byte header, and running short is a read error even though
    // the magic does not match either.
    writeFile(name, Bytes(20, 0x59));
    EXPECT_EQ(readSun(name).status, IMAGE_ERR_READ);
    EXPECT_EQ(readSun(dir.path("missing.rs")).status, IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(callInfo(vek::sunraster::readInfo, nullptr, nullptr, nullptr, dir.path("missing.rs").c_str(), 10),
              IMAGE_ERR_CANNOT_OPEN);
}

TEST(SunRasterReader, TheLastPadByteMayBeMissing) {
    TempDir dir;
    const std::string name = dir.path("p.rs");
    Fixture f;
    f.width = 3, f.height = 2, f.depth = 8;
    // Rows are stored as 4 bytes, so the file is one byte short, yet all six pixels are there. One
    // byte less would cut a pixel and be an error.
    f.data = {1, 2, 3, 0, 4, 5, 6};
    writeFile(name, makeSun(f));
    MapRead m = readSun(name);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(SunRasterReader, AStopReturnsOneWithTheRowsBeforeIt) {
    TempDir dir;
    const std::string name = dir.path("s.rs");
    Fixture f;
    f.width = 2, f.height = 3, f.depth = 8;
    f.data = {1, 2, 3, 4, 5, 6};
    writeFile(name, makeSun(f));
    for (int packed : {0, 1}) {
        SCOPED_TRACE(packed);
        // The call with index 2 stops the read. The status is 1, not 77, and the picture is still
        // handed over with its unread third row at zero, whereas a read error hands over none.
        StopFunction stop(2, 77);
        LeakCheck leaks;
        MapRead m = readSun(name, packed, stop.id());
        EXPECT_EQ(m.status, 1);
        ASSERT_FALSE(m.imageNull);
        EXPECT_EQ(m.pixels, (Bytes{1, 2, 3, 4, 0, 0}));
        ASSERT_EQ(stop.calls(), 3);
        EXPECT_EQ(stop.args()[0], (std::vector<int>{3, 0}));
    }
}

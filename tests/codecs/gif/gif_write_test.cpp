/*
 * Checks the GIF writer by building the expected file from parts and comparing bytes, and by
 * reading files back to compare size, palette and pixels. Images come from small formulas, go to a
 * temporary path through writeMap or writeRgb, and return through readFile or readBack. Byte
 * comparisons cover the header, colour table and coded data; read-backs cover packed rows and
 * writes that were stopped early. The remaining tests pin the status for refused arguments,
 * unopenable paths and full devices. Both wrappers take a stop function id, where 0 is the default
 * used by tests that do not stop.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include <unistd.h>

#include "color/dither.h"
#include "color/palette_optimizer.h"
#include "color/rows.h"
#include "tests/codecs/gif/gif_test_util.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::gif;

namespace {

// Holds 256 entries per channel whatever n is; those from n up stay zero, which matches the
// padding expectedHeader writes. The factors 7 and 13 are odd, so the red and blue values do not
// repeat within 256 entries even though they wrap. A swapped or shifted entry therefore shows. n
// must not exceed 256.
struct Palette {
    Bytes red, green, blue;
    explicit Palette(int n) : red(256), green(256), blue(256) {
        for (int i = 0; i < n; ++i) {
            red[size_t(i)] = uint8_t(i * 7 + 1);
            green[size_t(i)] = uint8_t(255 - i);
            blue[size_t(i)] = uint8_t(i * 13 + 5);
        }
    }
};

// The modulo keeps each index below colors, so colors must lie between 1 and 256 for the byte cast
// to lose nothing. With 16 colours, the pixel at x 5, y 1 is (1 + 3 + 4) % 16 = 8.
Bytes mapImage(int width, int height, int colors) {
    Bytes m;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) m.push_back(uint8_t((x / 4 + y * 3 + (x ^ y)) % colors));
    return m;
}

// Row-planar RGB with smooth ramps and a few sharp edges.
Bytes rgbImage(int width, int height) {
    Bytes p(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A row takes 3 * width bytes: its reds, then its greens, then its blues. For width 4,
            // the green of x 1 is at offset 5 and its blue at offset 9.
            unsigned char *row = p.data() + size_t(y) * width * 3;
            // The max keeps the divisor at 1 for a picture one pixel wide; the green line does the
            // same for one pixel high.
            row[x] = uint8_t(x * 255 / std::max(1, width - 1));
            row[width + x] = uint8_t(y * 255 / std::max(1, height - 1));
            // Blue jumps between 30 and 200 on an 8 x 8 checkerboard, which gives the sharp edges.
            row[2 * width + x] = uint8_t((x / 8 + y / 8) % 2 ? 200 : 30);
        }
    return p;
}

// Pack-byte rows of a map image, owned by the test.
struct PackedRows {
    // Owns the coded bytes that rows points into. Copying the struct would leave the copy's rows
    // pointing at the first object's buffers, so pass rows.data() from the original and keep it
    // alive during the write.
    std::vector<Bytes> coded;
    std::vector<unsigned char *> rows;
    PackedRows(const Bytes &map, int width, int height) : coded(size_t(height)), rows(size_t(height)) {
        // Scratch is shared by the rows and has twice the width, leaving room for rows that grow
        // when coded. Each result is then copied out at its real length n.
        Bytes scratch(2 * size_t(width));
        for (int y = 0; y < height; ++y) {
            size_t n = vek::packByteEncode(scratch.data(), map.data() + size_t(y) * width, size_t(width));
            coded[size_t(y)].assign(scratch.begin(), scratch.begin() + std::ptrdiff_t(n));
            rows[size_t(y)] = coded[size_t(y)].data();
        }
    }
};

// The meaning of image depends on packed: false takes one flat block of index bytes, true takes an
// array of row pointers such as PackedRows::rows. The pointer is untyped, so a mismatch between
// the two compiles without complaint.
int writeMap(const std::string &path, const void *image, const Palette &p, int count, ImageSize size, int mode,
             bool packed = false, int stop = 0) {
    return callWriteMap(vek::gif::writeMap, path.c_str(), IMAGEFILE_GIF, image, p.red.data(), p.green.data(), p.blue.data(), count, &size, mode, packed, stop);
}

int writeRgb(const std::string &path, const Bytes &rgb, ImageSize size, int mode, int stop = 0) {
    return callWriteRgb(vek::gif::writeRgb, path.c_str(), IMAGEFILE_GIF, rgb.data(), &size, mode, 0, stop);
}

// The header as written: screen descriptor, colour table of 2^bits entries, image descriptor.
Bytes expectedHeader(int width, int height, int bits, const Palette &p, int count) {
    // Sizes are stored low byte first, so width 300 becomes 44, 1. The flag byte holds the table
    // size as bits - 1: 4 bits give 0xF3 and 8 bits give 0xF7.
    Bytes h{'G', 'I', 'F', '8', '7', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
            uint8_t(0xF0 | (bits - 1)), 0, 0};
    for (int i = 0; i < (1 << bits); ++i) {
        // The table length follows bits, not count. With 5 colours and 4 bits, entries 5 to 15 are
        // written as black.
        bool used = i < count;
        h.push_back(used ? p.red[size_t(i)] : 0);
        h.push_back(used ? p.green[size_t(i)] : 0);
        h.push_back(used ? p.blue[size_t(i)] : 0);
    }
    Bytes d{0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0};
    h.insert(h.end(), d.begin(), d.end());
    return h;
}

// The encoder's bytes already include the leading code size and the closing empty block, so just
// the trailer 0x3B is added. Indices must fit in bits.
Bytes expectedFile(int width, int height, int bits, const Palette &p, int count, const Bytes &indices) {
    Bytes f = expectedHeader(width, height, bits, p, count);
    Bytes data = encodePixels(bits, toInts(indices)).bytes;
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x3B);
    return f;
}

}  // namespace

TEST(GifWrite, HeaderTableAndCodeSizeFollowTheColourMode) {
    TempDir dir;
    std::string path = dir.path("h.gif");
    struct Case {
        int mode, count, bits;
    };
    // The counts below 16 and 256 show that the mode alone sets the table and code size: two
    // colours in 256-colour mode still need 8 bits. Width 300 makes both bytes of the width field
    // non-zero.
    const Case cases[] = {{COLORMODE_16COLOR, 16, 4}, {COLORMODE_16COLOR, 5, 4}, {COLORMODE_256COLOR, 256, 8},
                          {COLORMODE_256COLOR, 200, 8}, {COLORMODE_256COLOR, 2, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count);
        Palette p(c.count);
        Bytes map = mapImage(300, 2, c.count);
        ASSERT_EQ(writeMap(path, map.data(), p, c.count, {300, 2}, c.mode), 0);
        Bytes file = readFile(path);
        Bytes header = expectedHeader(300, 2, c.bits, p, c.count);
        // Guards the lines below, which take header.size() bytes from the file and then index the
        // byte after them.
        ASSERT_GT(file.size(), header.size());
        EXPECT_EQ(Bytes(file.begin(), file.begin() + std::ptrdiff_t(header.size())), header);
        EXPECT_EQ(file[10], c.bits == 4 ? 0xF3 : 0xF7);
        // Checks the helper itself: 13 + 48 + 10 = 71 bytes for 4 bits and 13 + 768 + 10 = 791 for
        // 8.
        EXPECT_EQ(header.size(), 13u + 3u * (1u << c.bits) + 10u);
        EXPECT_EQ(file[header.size()], c.bits);  // code size
        EXPECT_EQ(file, expectedFile(300, 2, c.bits, p, c.count, map));
    }
}

TEST(GifWrite, OnePixelFileIsExact) {
    TempDir dir;
    std::string path = dir.path("one.gif");
    Palette p(3);
    unsigned char pixel = 2;
    ASSERT_EQ(writeMap(path, &pixel, p, 3, {1, 1}, COLORMODE_256COLOR), 0);
    Bytes file = readFile(path);
    Bytes expected = expectedHeader(1, 1, 8, p, 3);
    // clear 256, pixel 2, end 257 in 9-bit codes: 27 bits, one sub-block of 4 bytes.
    for (unsigned char b : {0x08, 0x04, 0x00, 0x05, 0x04, 0x04, 0x00, 0x3B}) expected.push_back(b);
    EXPECT_EQ(file, expected);
}

TEST(GifWrite, MapImagesReadBackPlainAndPacked) {
    TempDir dir;
    std::string path = dir.path("r.gif");
    struct Case {
        int width, height, count, mode;
    };
    const Case cases[] = {{1, 1, 2, COLORMODE_16COLOR},    {301, 117, 16, COLORMODE_16COLOR},
                          {640, 480, 256, COLORMODE_256COLOR}, {7, 300, 97, COLORMODE_256COLOR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Palette p(c.count);
        Bytes map = mapImage(c.width, c.height, c.count);
        PackedRows packed(map, c.width, c.height);
        for (bool usePacked : {false, true}) {
            LeakCheck leaks;
            // The cast gives both arms of the conditional one type, since one is a pointer to row
            // pointers and the other a pointer to bytes.
            const void *image = usePacked ? static_cast<const void *>(packed.rows.data()) : map.data();
            ASSERT_EQ(writeMap(path, image, p, c.count, {c.width, c.height}, c.mode, usePacked), 0);
            ReadBack r = readBack(path);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.size.x, c.width);
            EXPECT_EQ(r.size.y, c.height);
            // The reader reports the padded table size, so 97 colours come back as 256. The
            // palette comparisons below therefore stop at c.count.
            EXPECT_EQ(r.count, c.mode == COLORMODE_16COLOR ? 16 : 256);
            EXPECT_EQ(r.pixels, map);
            EXPECT_EQ(0, std::memcmp(r.red.data(), p.red.data(), size_t(c.count)));
            EXPECT_EQ(0, std::memcmp(r.blue.data(), p.blue.data(), size_t(c.count)));
        }
    }
}

TEST(GifWrite, AbsentPackedRowsAreWrittenAsZeros) {
    TempDir dir;
    std::string path = dir.path("n.gif");
    Bytes map = mapImage(9, 3, 16);
    PackedRows packed(map, 9, 3);
    packed.rows[1] = nullptr;
    Palette p(16);
    ASSERT_EQ(writeMap(path, packed.rows.data(), p, 16, {9, 3}, COLORMODE_16COLOR, true), 0);
    // Row 1 of a 9-pixel-wide map is bytes 9 to 17. Clearing it here, after the packed copy was
    // made, turns map into the expected result: a null row pointer keeps its place as a row of
    // index 0, and the rows after it do not move up.
    std::fill(map.begin() + 9, map.begin() + 18, 0);
    EXPECT_EQ(readBack(path).pixels, map);
}

TEST(GifWrite, RefusesWhatItCannotWrite) {
    TempDir dir;
    std::string path = dir.path("bad.gif");
    Palette p(256);
    Bytes map = mapImage(4, 4, 16);
    Bytes rgb = rgbImage(4, 4);
    struct Case {
        const char *name;
        int mode, count;
        ImageSize size;
    };
    // Some cases claim more data than exists: 257 colours against 256-entry palettes, and 65536
    // pixels against a 16-byte map. They must be refused before the palette or pixels are read.
    // Greyscale is refused here for map images, although writeRgb accepts it.
    const Case cases[] = {
        {"17 colours in 16-colour mode", COLORMODE_16COLOR, 17, {4, 4}},
        {"257 colours", COLORMODE_256COLOR, 257, {4, 4}},
        {"true colour mode", COLORMODE_RGB, 2, {4, 4}},
        {"greyscale mode", COLORMODE_GREYSCALE, 2, {4, 4}},
        {"monochrome mode", COLORMODE_MONOCHROME, 2, {4, 4}},
        {"zero width", COLORMODE_16COLOR, 2, {0, 4}},
        {"negative height", COLORMODE_16COLOR, 2, {4, -1}},
        {"wider than 16 bits", COLORMODE_256COLOR, 2, {65536, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeMap(path, map.data(), p, c.count, c.size, c.mode), IMAGE_ERR_BAD_ARG);
    }
    for (int mode : {COLORMODE_RGB, COLORMODE_MONOCHROME, 0, 9})
        EXPECT_EQ(writeRgb(path, rgb, {4, 4}, mode), IMAGE_ERR_BAD_ARG);
    // Greyscale is a mode writeRgb takes, so the width is what gets refused.
    EXPECT_EQ(writeRgb(path, rgb, {70000, 1}, COLORMODE_GREYSCALE), IMAGE_ERR_BAD_ARG);

    // The arguments are valid but the path is a directory, so the failure comes from opening it
    // and has its own status.
    EXPECT_EQ(writeMap(dir.dir(), map.data(), p, 16, {4, 4}, COLORMODE_16COLOR), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(writeRgb(dir.dir(), rgb, {4, 4}, COLORMODE_GREYSCALE), IMAGE_ERR_CANNOT_OPEN);
}

TEST(GifWrite, AFailedWriteIsReported) {
    // Opening this device works and writing to it reports no space, so these cases reach the write
    // errors rather than the open error.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Palette p(16);
    // A picture this small can fit in a stream buffer, in which case the error appears no earlier
    // than the flush or close. The 400 x 400 one produces far more data.
    Bytes map = mapImage(50, 50, 16);
    EXPECT_EQ(writeMap("/dev/full", map.data(), p, 16, {50, 50}, COLORMODE_16COLOR), IMAGE_ERROR);
    Bytes big = mapImage(400, 400, 256);
    EXPECT_EQ(writeMap("/dev/full", big.data(), p, 256, {400, 400}, COLORMODE_256COLOR), IMAGE_ERROR);
    EXPECT_EQ(writeRgb("/dev/full", rgbImage(300, 300), {300, 300}, COLORMODE_256COLOR), IMAGE_ERROR);
}

TEST(GifWrite, AStopEndsThePixelsButCompletesTheFile) {
    TempDir dir;
    std::string path = dir.path("stop.gif");
    const int width = 10, height = 6;
    Palette p(16);
    Bytes map = mapImage(width, height, 16);
    PackedRows packed(map, width, height);
    Bytes rgb = rgbImage(width, height);
    // The stop is asked before a row is written, so stopAt is also the number of rows that get
    // out. With stopAt 1 there are 2 calls, 10 real pixels and 50 zeros; 5 leaves just the last
    // row missing.
    for (int stopAt : {0, 1, 5}) {
        SCOPED_TRACE(stopAt);
        // Kind 0 is a flat map, 1 the packed rows and 2 RGB turned grey. The stop function's own
        // value, 5, must come back as the status in all three.
        for (int kind = 0; kind < 3; ++kind) {
            LeakCheck leaks;
            StopFunction stop(stopAt, 5);
            int status = kind == 2 ? writeRgb(path, rgb, {width, height}, COLORMODE_GREYSCALE, stop.id())
                                   : writeMap(path, kind ? static_cast<const void *>(packed.rows.data()) : map.data(),
                                              p, 16, {width, height}, COLORMODE_16COLOR, kind == 1, stop.id());
            EXPECT_EQ(status, 5);
            EXPECT_EQ(stop.calls(), stopAt + 1);
            for (const auto &args : stop.args()) EXPECT_EQ(args, (std::vector<int>{0, 0}));
            Bytes file = readFile(path);
            ASSERT_GE(file.size(), 2u);
            EXPECT_EQ(file.back(), 0x3B);
            // An empty block closes the pixel data before the trailer, even when no row was
            // written.
            EXPECT_EQ(file[file.size() - 2], 0x00);
            // The rows before the stop, then the end code; the file reads back with the rows not
            // written as zeros (a stop before any row leaves no pixel).
            ReadBack r = readBack(path);
            ASSERT_EQ(r.status, 0);
            // The grey pixels of kind 2 do not come from map, so for that kind just the zero tail
            // is compared.
            if (kind < 2) {
                EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.begin() + stopAt * width),
                          Bytes(map.begin(), map.begin() + stopAt * width));
            }
            EXPECT_EQ(Bytes(r.pixels.begin() + stopAt * width, r.pixels.end()),
                      Bytes(size_t((height - stopAt) * width), 0));
        }
    }
    // A stop while the palette is chosen returns at once.
    StopFunction early(0, 1);
    std::string other = dir.path("never.gif");
    EXPECT_EQ(writeRgb(other, rgb, {width, height}, COLORMODE_256COLOR, early.id()), 1);
    EXPECT_TRUE(readFile(other).empty());
}

TEST(GifWrite, TrueColourIsOptimisedAndDitheredOrTurnedGrey) {
    TempDir dir;
    std::string path = dir.path("rgb.gif");
    const int width = 97, height = 61;
    Bytes rgb = rgbImage(width, height);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        int bits = mode == COLORMODE_16COLOR ? 4 : 8;
        Palette p(0);
        int count = 0;
        ImageSize size{width, height};
        // Repeats the writer's own steps, palette choice and then dithering, to predict the file
        // byte for byte. The limit 1 << bits and the source picture must match what writeRgb uses,
        // or the indices differ.
        ASSERT_EQ(vek::palette::optimize(p.red.data(), p.green.data(), p.blue.data(), &count, 1 << bits, rgb.data(),
                                         size, 0),
                  0);
        Bytes indices(size_t(width) * height);
        {
            // The inner block destroys the ditherer before LeakCheck starts, so its memory plays
            // no part in that check. Rows are fed from top to bottom.
            vek::Ditherer ditherer(count, p.red.data(), p.green.data(), p.blue.data(), width);
            for (int y = 0; y < height; ++y)
                ditherer.planarRow(indices.data() + size_t(y) * width, rgb.data() + size_t(y) * width * 3, width);
        }
        LeakCheck leaks;
        ASSERT_EQ(writeRgb(path, rgb, size, mode), 0);
        EXPECT_EQ(readFile(path), expectedFile(width, height, bits, p, count, indices));
    }
    Palette ramp(0);
    // In grey mode the index is the grey level itself, so entry i is the colour (i, i, i).
    for (int i = 0; i < 256; ++i) ramp.red[size_t(i)] = ramp.green[size_t(i)] = ramp.blue[size_t(i)] = uint8_t(i);
    Bytes grey(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char *row = rgb.data() + size_t(y) * width * 3;
            // The weights add up to 1 and the 0.5 rounds to nearest, so white gives 255.5 and
            // still fits as 255. The top left pixel is (0, 0, 30): 3.3 + 0.5 = 3.8, stored as 3.
            grey[size_t(y) * width + x] = uint8_t(0.30 * row[x] + 0.59 * row[width + x] + 0.11 * row[2 * width + x] + 0.5);
        }
    ASSERT_EQ(writeRgb(path, rgb, {width, height}, COLORMODE_GREYSCALE), 0);
    EXPECT_EQ(readFile(path), expectedFile(width, height, 8, ramp, 256, grey));
}

// The PICT writers and row back end: PackBits, files byte for byte, narrow and wide rows, refusals,
// stops, failures, and ImageMagick's reading of what we write.
#include <gtest/gtest.h>

#include <array>

#include "codecs/pict/pict.h"
#include "color/rows.h"
#include "core/memory.h"
#include "tests/codecs/pict/pict_decode.h"
#include "tests/io/dispatch_fakes.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::pict;

namespace {

// Adds bytes at the end. The tests compute ending(expected.size()) after all rows are appended,
// because the pad byte depends on the final length.
void append(Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); }
// High byte first, so 0x009A goes out as 00 9A; be16At reads it back the same way.
void be16(Bytes &to, unsigned v) { to.insert(to.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void be32(Bytes &to, unsigned v) { be16(to, v >> 16), be16(to, v & 0xFFFF); }
// The order is top, left, bottom, right, so the height comes before the width. Swapping them would
// still pass for square pictures.
void rect(Bytes &to, int h, int w) { be16(to, 0), be16(to, 0), be16(to, unsigned(h)), be16(to, unsigned(w)); }

// The preamble and picture header up to the clip region, as the format lays them out.
Bytes head(int w, int h) {
    // 512 zero bytes and a zero word come before the rectangle, which puts the height at offset
    // 518 and the width at 520, where decodePict looks for them.
    Bytes b(512, 0);
    be16(b, 0);
    rect(b, h, w);
    be16(b, 0x0011), be16(b, 0x02FF), be16(b, 0x0C00), be16(b, 0xFFFF), be16(b, 0xFFFF);
    b.insert(b.end(), 20, 0);
    be16(b, 0x001E), be16(b, 0x0001), be16(b, 10);
    // This second rectangle ends the head at 566 bytes, the offset at which decodePict reads the
    // opcode that tells the two kinds of picture apart.
    rect(b, h, w);
    return b;
}

Bytes directHead(int w, int h) {
    Bytes b = head(w, h);
    // The long after the opcode moves the row bytes to offset 572, against 568 in an indexed file.
    // A direct pixel counts as 4 row bytes although three planes are stored, and the top bit is a
    // flag: width 3 gives 0x800C.
    be16(b, 0x009A), be32(b, 0xFF), be16(b, unsigned(4 * w) | 0x8000);
    rect(b, h, w);
    be16(b, 0), be16(b, 4), be32(b, 0), be32(b, 0x00480000), be32(b, 0x00480000);
    be16(b, 16), be16(b, 32), be16(b, 3), be16(b, 8), be32(b, 0), be32(b, 0), be32(b, 0);
    // Two equal rectangles and a zero word end the head at 636 bytes, where the first row starts
    // whatever the width.
    rect(b, h, w), rect(b, h, w), be16(b, 0);
    return b;
}

Bytes indexedHead(int w, int h, const std::vector<Rgb> &table) {
    Bytes b = head(w, h);
    // An index takes one byte, so the row bytes are the width itself with the top bit set: width 9
    // gives 0x8009.
    be16(b, 0x0098), be16(b, unsigned(w) | 0x8000);
    rect(b, h, w);
    be16(b, 0), be16(b, 4), be32(b, 0), be32(b, 0x00480000), be32(b, 0x00480000);
    be16(b, 0), be16(b, 8), be16(b, 1), be16(b, 8), be32(b, 0), be32(b, 0), be32(b, 0);
    // The table stores its last index, not its length: three colours give 2 at offset 620, and
    // parseIndexed adds the one back. An empty table would wrap to 0xFFFF here.
    be32(b, 0xFFFF), be16(b, 0x8000), be16(b, unsigned(table.size() - 1));
    // Each entry takes 8 bytes. Multiplying by 257 repeats the byte in both halves of the word, so
    // 128 becomes 0x8080 and 255 becomes 0xFFFF; parseIndexed gets the colour back from the high
    // byte.
    for (const Rgb &c : table) be16(b, 0x0800), be16(b, c[0] * 257u), be16(b, c[1] * 257u), be16(b, c[2] * 257u);
    rect(b, h, w), rect(b, h, w), be16(b, 0);
    return b;
}

// The closing word 0x00FF has to start at an even offset, so an odd length first gets a zero pad
// byte: 647 bytes grow by three to 650, 654 bytes by two to 656.
Bytes ending(size_t length) { return length % 2 ? Bytes{0, 0, 0xFF} : Bytes{0, 0xFF}; }

Bytes packBits(const Bytes &in) {
    // The buffer is made as large as packBitsBound says and then cut to the length that packBits
    // returns, so the result compares equal to exact coded bytes.
    Bytes out(vek::pict::packBitsBound(in.size()));
    out.resize(vek::pict::packBits(out.data(), in.data(), in.size()));
    return out;
}

// Row-planar RGB of a size with many colours.
Bytes colourful(int w, int h) {
    // A row holds its red, then its green, then its blue bytes. With w = 23 the green of row 1
    // starts at (1 * 3 + 1) * 23 = 92. Red changes at each pixel and gives literals, while green
    // holds for four pixels and gives repeats; values wrap at 256.
    Bytes b(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < w; ++x)
                b[(size_t(y) * 3 + size_t(p)) * size_t(w) + size_t(x)] =
                    uint8_t(p == 0 ? x * 9 + y : p == 1 ? y * 40 + (x / 4) * 4 : 255 - x * 3);
    return b;
}

// Goes through the library's dispatching entry point, not straight to the PICT writer, so the mode
// picks direct or indexed output. A stop of 0 means no stop function.
int writeRgb(const std::string &path, const Bytes &image, ImageSize size, int mode, int stop = 0) {
    return imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_PICT, mode, &size, image.data(), stop);
}

}  // namespace

// Checks the packer against fixed codings, then runs the tests' own decoder over the same codings,
// so that both sides are held to the table and not just to each other.
TEST(PictPackBits, CodesRunsOfThreeOrMoreAndGathersTheRest) {
    // A repeat packet of n bytes starts with 1 - n and holds at most 128. So 300 equal bytes
    // become 128 + 128 + 44, with the count bytes 0x81, 0x81 and 0xD5 (1 - 44 = -43).
    Bytes equal300(300, 9), equal129(129, 4), equal130(130, 4), distinct128;
    for (int i = 0; i < 128; ++i) distinct128.push_back(uint8_t(i));
    // A literal starts with its length less one. The packer is expected to close a literal at 127
    // bytes (count byte 126), which leaves the 128th distinct byte as a literal of its own: 0,
    // 127.
    Bytes literal127 = {126};
    literal127.insert(literal127.end(), distinct128.begin(), distinct128.begin() + 127);
    append(literal127, {0, 127});
    struct Case {
        const char *name;
        Bytes in, coded;
    };
    const Case cases[] = {
        {"7 7 7 1 2", {7, 7, 7, 1, 2}, {0xFE, 7, 1, 1, 2}},
        {"5 5", {5, 5}, {1, 5, 5}},
        {"pairs stay literal", {1, 2, 2, 3}, {3, 1, 2, 2, 3}},
        {"300 equal", equal300, {0x81, 9, 0x81, 9, 0xD5, 9}},
        {"129 equal: a literal of one left over", equal129, {0x81, 4, 0, 4}},
        {"130 equal", equal130, {0x81, 4, 0xFF, 4}},
        {"128 distinct", distinct128, literal127},
        {"one byte", {42}, {0, 42}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(packBits(c.in), c.coded);
        // unpackBits moves this offset forward as it reads, so each case needs a fresh zero.
        size_t at = 0;
        EXPECT_EQ(unpackBits(c.coded, at, c.coded.size(), c.in.size()), c.in);
    }
}

TEST(PictDirect, TrueColourFilesByteForByte) {
    LeakCheck leaks;
    TagRecordingHost tags;
    TempDir dir;
    const std::string path = dir.path("d.pct");
    // 3 x 2: row 0 red 1 1 1, green 2 3 4, blue 5 5 6; row 1 all 7.
    const Bytes image = {1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    ASSERT_EQ(writeRgb(path, image, {3, 2}, COLORMODE_RGB), 0);
    Bytes expected = directHead(3, 2);
    // Pins the fixed 636 bytes before the rows, so a slip in directHead shows here and not as a
    // puzzling mismatch further on.
    ASSERT_EQ(expected.size(), 636u);
    // The first byte counts the packed row: 2 bytes for the red run, 4 for the green literal and 4
    // for the blue one make 10. The pair 5 5 stays inside its literal.
    append(expected, {10, 0xFE, 1, 2, 2, 3, 4, 2, 5, 5, 6});
    // Planes are packed one by one: the nine equal bytes of row 1 become three runs of three, not
    // one run of nine.
    append(expected, {6, 0xFE, 7, 0xFE, 7, 0xFE, 7});
    append(expected, ending(expected.size()));
    EXPECT_EQ(readFile(path), expected);
    // An assertion that stops the test, since the next line reads the first tag.
    ASSERT_EQ(tags.tags.size(), 1u);
    EXPECT_EQ(tags.tags[0].type, vek::tag("PICT"));
}

// The width of the count follows the unpacked row bytes, not the packed length. Widths 62 and 63
// both pack to 6 bytes, but 4 * 62 = 248 takes a one-byte count and 4 * 63 = 252 a two-byte one.
// At width 1 the 4 row bytes are below 8, so the pixel is stored as it is behind a zero byte.
TEST(PictDirect, RowCountsTakeTwoBytesAboveRowBytes250AndOnePixelRowsAreUnpacked) {
    TempDir dir;
    const std::string path = dir.path("w.pct");
    struct Case {
        int width;
        Bytes firstRow;  // at offset 636
    };
    // Uniform rows: each plane one repeat packet.
    auto run = [](int w) { return uint8_t(1 - w); };
    const Case cases[] = {
        {62, {6, run(62), 10, run(62), 20, run(62), 30}},
        {63, {0, 6, run(63), 10, run(63), 20, run(63), 30}},
        {1, {0, 10, 20, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // Both rows are the same, which is why the expected row is appended twice below.
        Bytes image;
        for (int y = 0; y < 2; ++y)
            for (unsigned char v : {10, 20, 30}) image.insert(image.end(), size_t(c.width), v);
        ASSERT_EQ(writeRgb(path, image, {c.width, 2}, COLORMODE_RGB), 0);
        const Bytes f = readFile(path);
        EXPECT_EQ(be16At(f, 572), unsigned(4 * c.width) | 0x8000);
        Bytes expected = directHead(c.width, 2);
        append(expected, c.firstRow);
        append(expected, c.firstRow);
        append(expected, ending(expected.size()));
        EXPECT_EQ(f, expected);
    }
}

// Writes the same pixels as row 0 of the byte-for-byte test, handed over as three separate planes
// through the row handle, and expects the same coding.
TEST(PictDirect, TheRowFileHandleWritesThePictBackEnd) {
    TempDir dir;
    const std::string path = dir.path("h.pct");
    int status = -1;
    const ImageSize size{3, 1};
    ImageFile *file = imageRUX_createFile(&status, path.c_str(), nullptr, &size, -1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->backEndType, IMAGEFILE_PICT);
    EXPECT_EQ(file->orientation, 4);
    const unsigned char r[3] = {1, 1, 1}, g[3] = {2, 3, 4}, b[3] = {5, 5, 6};
    EXPECT_EQ(imageRUX_putRow(file, r, g, b), 0);
    // The picture is one row high, so a second row is answered with ROWFILE_END and must leave
    // nothing in the file.
    EXPECT_EQ(imageRUX_putRow(file, r, g, b), ROWFILE_END);
    // The file is compared after the close, with its ending in place. Its rows stop at 636 + 11 =
    // 647 bytes, so this case also covers the pad byte.
    imageRUX_closeFile(file);
    Bytes expected = directHead(3, 1);
    append(expected, {10, 0xFE, 1, 2, 2, 3, 4, 2, 5, 5, 6});
    append(expected, ending(expected.size()));
    EXPECT_EQ(readFile(path), expected);
    // PICT is written only: no reading back end takes it.
    unsigned char *image = nullptr;
    EXPECT_NE(imageRUX_readFileToRGB(&image, nullptr, path.c_str(), IMAGEFILE_PICT, nullptr, 0), 0);
    EXPECT_EQ(image, nullptr);
}

TEST(PictIndexed, MapFilesByteForByteFromPlainAndPackByteRows) {
    LeakCheck leaks;
    TagRecordingHost tags;
    TempDir dir;
    const std::string path = dir.path("m.pct");
    // Two rows of nine indices. The first has runs at both ends around the literal 1 2 2; the
    // second has no run at all and grows from 9 to 10 bytes.
    const Bytes map = {0, 0, 0, 1, 2, 2, 1, 1, 1, 2, 1, 0, 2, 1, 0, 2, 1, 0};
    const unsigned char red[3] = {255, 0, 10}, green[3] = {128, 0, 20}, blue[3] = {0, 0, 30};
    const ImageSize size{9, 2};
    Bytes expected = indexedHead(9, 2, {{255, 128, 0}, {0, 0, 0}, {10, 20, 30}});
    // The fixed part is 640 bytes plus 8 for each of the three table entries.
    ASSERT_EQ(expected.size(), 640u + 24u);
    append(expected, {8, 0xFE, 0, 2, 1, 2, 2, 0xFE, 1});
    append(expected, {10, 8, 2, 1, 0, 2, 1, 0, 2, 1, 0});
    append(expected, ending(expected.size()));
    // Both modes must give the same file: 16 colours are stored with one byte an index too.
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_PICT, mode, &size, map.data(), red, green, blue, 3,
                                             0),
                  0);
        EXPECT_EQ(readFile(path), expected);
        unsigned char **packed = nullptr;
        // The packed rows are a separate allocation that the test owns and frees after the write.
        // The 1 near the end of the next call goes with this row form, where plain maps pass 0.
        ASSERT_EQ(vek::mapToPackByte(&packed, map.data(), size), 0);
        ASSERT_EQ(callWriteMap(vek::pict::pict_createFileFromMap, path.c_str(), IMAGEFILE_PICT, packed, red, green, blue, 3, &size, mode, 1, 0), 0);
        vekImage_freeImage(packed, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
        EXPECT_EQ(readFile(path), expected);
    }
    // Each of the two modes writes once through the dispatcher and once by calling the PICT writer
    // directly; the direct calls record no tag.
    EXPECT_EQ(tags.tags.size(), 2u);  // the two dispatched writes
    // A palette entry (255, 128, 0) at full scale.
    const Bytes f = readFile(path);
    // The first table entry starts at offset 622, right behind the word that holds the last index.
    EXPECT_EQ(Bytes(f.begin() + 622, f.begin() + 630), (Bytes{0x08, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00}));
}

// The widths sit on both sides of the two limits: 7 and 8 for unpacked against packed rows, 250
// and 251 for one-byte against two-byte counts.
TEST(PictIndexed, NarrowRowsAreStoredUnpackedAndWideRowsCountInTwoBytes) {
    TempDir dir;
    const std::string path = dir.path("n.pct");
    const unsigned char red[2] = {0, 255}, green[2] = {0, 255}, blue[2] = {0, 255};
    for (int w : {1, 5, 7, 8, 250, 251}) {
        SCOPED_TRACE(w);
        const ImageSize size{w, 3};
        Bytes map(size_t(w) * 3);
        // Indices come in pairs, 0 0 1 1, which the packer leaves as literals. At odd widths the
        // pairs run across row ends, so a row read from the wrong place shows up.
        for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t((i / 2) % 2);
        ASSERT_EQ(callWriteMap(vek::pict::pict_createFileFromMap, path.c_str(), IMAGEFILE_PICT, map.data(), red, green, blue, 2, &size, COLORMODE_256COLOR, 0, 0),
                  0);
        const Bytes f = readFile(path);
        const Indexed p = parseIndexed(f);
        EXPECT_EQ(p.indices, map);
        // Whatever follows the last row must be exactly the ending, so stray bytes after the rows
        // fail here.
        EXPECT_EQ(Bytes(f.begin() + long(p.end), f.end()), ending(p.end));
        if (w < 8) {
            // The rows follow the transfer mode as they are: no byte counts.
            EXPECT_EQ(f.size(), 640 + 16 + 3 * size_t(w) + ending(640 + 16 + 3 * size_t(w)).size());
        }
        const size_t firstRow = packBits(Bytes(map.begin(), map.begin() + w)).size();
        // Two colours put the first row's count at 640 + 16 = 656: a single byte at this width, a
        // big-endian word one pixel wider.
        if (w == 250) {
            EXPECT_EQ(f[656], firstRow);
        }
        if (w == 251) {
            EXPECT_EQ(be16At(f, 656), firstRow);
        }
    }
}

// The colours chosen for the palette modes are left open: the test holds the writer to the size,
// the table limit and indices that lie inside the table. Grey is exact, so its ramp and first row
// are checked by value.
TEST(PictIndexed, TrueColourBecomesAPaletteOrTheGreyRamp) {
    TempDir dir;
    const std::string path = dir.path("t.pct");
    const int w = 23, h = 9;
    const Bytes image = colourful(w, h);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        SCOPED_TRACE(mode);
        LeakCheck leaks;
        ASSERT_EQ(writeRgb(path, image, {w, h}, mode), 0);
        const Indexed p = parseIndexed(readFile(path));
        EXPECT_EQ(p.width, w);
        EXPECT_EQ(p.height, h);
        ASSERT_EQ(p.indices.size(), size_t(w * h));
        EXPECT_LE(p.table.size(), mode == COLORMODE_16COLOR ? 16u : 256u);
        for (unsigned char i : p.indices) EXPECT_LT(i, p.table.size());
        if (mode == COLORMODE_GREYSCALE) {
            ASSERT_EQ(p.table.size(), 256u);
            for (int i = 0; i < 256; ++i) EXPECT_EQ(p.table[size_t(i)], (Rgb{uint8_t(i), uint8_t(i), uint8_t(i)}));
            // The planes of a row lie one after another, so green starts w bytes after red and
            // blue w bytes after green.
            const unsigned char *r = image.data(), *g = r + w, *b = g + w;
            // Adding 0.5 before the cut to int rounds to the nearest grey. The first pixel (0, 0,
            // 255) gives 28.05 + 0.5, so index 28.
            for (int x = 0; x < w; ++x) EXPECT_EQ(p.indices[size_t(x)], int(0.30 * r[x] + 0.59 * g[x] + 0.11 * b[x] + 0.5));
        }
    }
}

TEST(PictWriters, RefuseModesAndSizesTheyCannotWrite) {
    TempDir dir;
    const std::string path = dir.path("r.pct");
    const Bytes map(16, 1);
    const unsigned char pal[2] = {0, 255};
    const ImageSize size{4, 4};
    // These go straight to the map writer, which refuses greyscale and true colour although the
    // RGB entry accepts both; that is why the shorter list below leaves those two out.
    for (int mode : {0, COLORMODE_RGB, COLORMODE_GREYSCALE, COLORMODE_MONOCHROME, 6})
        EXPECT_EQ(callWriteMap(vek::pict::pict_createFileFromMap, path.c_str(), IMAGEFILE_PICT, map.data(), pal, pal, pal, 2, &size, mode, 0, 0),
                  IMAGE_ERR_BAD_ARG)
            << mode;
    const Bytes rgb = colourful(4, 4);
    for (int mode : {0, COLORMODE_MONOCHROME, 6}) EXPECT_EQ(writeRgb(path, rgb, size, mode), IMAGE_ERR_BAD_ARG) << mode;
    // A two-colour map in mode 5 reaches the map writer, which refuses it.
    EXPECT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_PICT, COLORMODE_MONOCHROME, &size, map.data(), pal,
                                         pal, pal, 2, 0),
              IMAGE_ERR_BAD_ARG);
    // rowBytes keeps two flag bits: 4 W for direct pixels, W for indices.
    const Bytes wide(size_t(4096) * 3, 0);
    // 4 * 4096 = 16384 is 0x4000, which would run into the flag bits. One pixel less gives 16380,
    // which fits and is written.
    EXPECT_EQ(writeRgb(path, wide, {4096, 1}, COLORMODE_RGB), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(writeRgb(path, wide, {4095, 1}, COLORMODE_RGB), 0);
    // An index row has one byte a pixel, so here the width is the row bytes, and 16383 is already
    // refused.
    const Bytes wideMap(16383, 0);
    const ImageSize wideSize{16383, 1};
    EXPECT_EQ(callWriteMap(vek::pict::pict_createFileFromMap, path.c_str(), IMAGEFILE_PICT, wideMap.data(), pal, pal, pal, 2, &wideSize, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_BAD_ARG);
}

// The stop function is asked once before each row. An answer other than 0 ends the rows, becomes
// the writer's return value and still leaves a file with a proper ending.
TEST(PictWriters, StopsReturnTheAnswerAndFinishThePicture) {
    TempDir dir;
    const std::string path = dir.path("s.pct");
    const int w = 10, h = 4;
    Bytes map(size_t(w * h));
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i % 3);
    const unsigned char pal[3] = {0, 100, 200};
    const ImageSize size{w, h};
    // Stops at each row in turn. At 0 no row has been written, so the ending follows the colour
    // table directly.
    for (int at = 0; at < h; ++at) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        StopFunction stop(at, 7);
        EXPECT_EQ(callWriteMap(vek::pict::pict_createFileFromMap, path.c_str(), IMAGEFILE_PICT, map.data(), pal, pal, pal, 3, &size, COLORMODE_256COLOR, 0, stop.id()),
                  7);
        // Rows 0 to at were asked about, which makes at + 1 calls. The test must end here if that
        // fails, as the next line indexes the recorded arguments.
        ASSERT_EQ(stop.calls(), at + 1);
        EXPECT_EQ(stop.args()[size_t(at)], (std::vector<int>{h, at}));  // progress polling
        // The rows before the stop, then the end of the picture.
        Bytes f = readFile(path);
        Bytes expectedRows;
        for (int y = 0; y < at; ++y) {
            const Bytes packed = packBits(Bytes(map.begin() + y * w, map.begin() + (y + 1) * w));
            // A one-byte count is enough because the rows are 10 bytes wide. With no equal
            // neighbours, each row packs to 11 bytes and takes 12 in the file.
            expectedRows.push_back(uint8_t(packed.size()));
            append(expectedRows, packed);
        }
        const size_t rowsAt = 640 + 24;
        EXPECT_EQ(Bytes(f.begin() + rowsAt, f.begin() + long(rowsAt + expectedRows.size())), expectedRows);
        // The exact length shows that no part of the stopped row got in: a stop at row 1 gives 664
        // + 12 + 2 = 678 bytes.
        EXPECT_EQ(f.size(), rowsAt + expectedRows.size() + ending(rowsAt + expectedRows.size()).size());
    }
}

TEST(PictWriters, AFullDiskIsReported) {
    TempDir dir;
    const std::string path = dir.path("a.pct");
    // Disk full: the writers report it.
    const Bytes big = colourful(300, 60);
    // Set after the picture is built and kept for both modes. Red alone has no equal neighbours,
    // so the direct file needs far more than 2000 bytes.
    FileSizeLimit limit(2000);
    for (int mode : {COLORMODE_RGB, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(writeRgb(path, big, {300, 60}, mode), IMAGE_ERROR);
    }
}

TEST(PictInterop, ImageMagickReadsWhatWeWrite) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("i.pct");
    // ImageMagick takes 2-byte row counts above 200 row bytes and direct rows of 3 W bytes, where
    // the format says above 250 and 4 W; these widths read the same both ways.
    for (int w : {3, 23, 100}) {
        SCOPED_TRACE("direct " + std::to_string(w));
        const Bytes image = colourful(w, 5);
        ASSERT_EQ(writeRgb(path, image, {w, 5}, COLORMODE_RGB), 0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(path, peer));
        ASSERT_EQ(peer.width, w);
        EXPECT_EQ(peer.rgb, planarToInterleaved(image, w, 5));
    }
    unsigned char red[200], green[200], blue[200];
    for (int i = 0; i < 200; ++i) red[i] = uint8_t(i * 37), green[i] = uint8_t(255 - i), blue[i] = uint8_t(i * 5 + 3);
    // Width 5 covers unpacked rows; the others stay clear of 201 to 250, where the two readings of
    // the count differ.
    for (int w : {5, 23, 251, 300}) {
        SCOPED_TRACE("map " + std::to_string(w));
        const ImageSize size{w, 6};
        Bytes map(size_t(w) * 6);
        // The remainder keeps each index inside the 200 palette entries; at width 300 the sum
        // alone would pass 600.
        for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t((i / 3 + i % 7) % 200);
        ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_PICT, COLORMODE_256COLOR, &size, map.data(), red,
                                             green, blue, 200, 0),
                  0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(path, peer));
        Bytes expected;
        for (unsigned char i : map) expected.insert(expected.end(), {red[i], green[i], blue[i]});
        EXPECT_EQ(peer.rgb, expected);
    }
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        SCOPED_TRACE(mode);
        const Bytes image = colourful(40, 9);
        ASSERT_EQ(writeRgb(path, image, {40, 9}, mode), 0);
        PeerImage peer;
        ASSERT_TRUE(magickDecode(path, peer));
        // The writer picks the colours in these modes, so the peer is compared with the tests' own
        // decoding of the same file and not with the source image.
        EXPECT_EQ(peer.rgb, coloursOf(parseIndexed(readFile(path))));
    }
}

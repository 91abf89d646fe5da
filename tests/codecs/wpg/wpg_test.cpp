/*
 * Checks the WPG writer from its smallest part outwards: the run-length code of a row, the header
 * and colour map records, whole files byte by byte, and finally the picture that other programs
 * show. Files are laid out as a 16-byte header, an 8-byte start record, the colour map, the bitmap
 * record and a 2-byte end record, and the offsets in the tests add up these sizes. The helpers
 * build palettes and index maps by formula, so expected bytes and pixels can be worked out
 * independently of the writer. Each test that writes uses a temporary directory of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/wpg/wpg.h"
#include "core/bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::wpg;

namespace {

// Three planes of equal length; count() reads the red one alone, so entries have to be added to
// all three together.
struct Palette {
    Bytes red, green, blue;
    int count() const { return int(red.size()); }
};

// Entries whose samples are not multiples of 8, so that a peer scaling them would show.
Palette palette(int n) {
    Palette p;
    // The samples wrap at 256: entry 2 is 77, 229 and 283 - 256 = 27, the third triple that the
    // header test expects.
    for (int i = 0; i < n; ++i) {
        p.red.push_back(uint8_t(i * 37 + 3));
        p.green.push_back(uint8_t(255 - i * 13));
        p.blue.push_back(uint8_t(i * 91 + 101));
    }
    return p;
}

// Passes the palette's own length as the colour count, so a short palette also tests how the map
// is filled up. A stop of 0 means that no stop function is used.
int writeMap(const std::string &path, const Bytes &map, ImageSize size, const Palette &p, int mode, int stop = 0) {
    return callWriteMap(wpg_createFileFromMap, path.c_str(), IMAGEFILE_WPG, map.data(), p.red.data(), p.green.data(), p.blue.data(), p.count(), &size, mode, 0, stop);
}

Bytes encoded(const Bytes &row) {
    // Codes can be longer than the row, so the buffer is sized before the call and cut to the
    // returned length after it. A pair of equal bytes takes 4 codes and gets room for 5.
    Bytes out(2 * row.size() + 1);
    out.resize(encodeRow(out.data(), row.data(), row.size()));
    return out;
}

// The 16 bytes of the file header.
Bytes fileHeader() { return {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 1, 0, 0, 0, 0, 0}; }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A map with runs and literals in every row, the indices below n.
Bytes mapPattern(int w, int h, int n) {
    // The left half of a row repeats one index and the right half steps by 3. Row 1 of a 7-wide
    // map with 16 colours is 1 1 1 10 13 0 3.
    Bytes map(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) map[size_t(j) * size_t(w) + size_t(i)] = uint8_t(i < w / 2 ? j % n : (i * 3 + j) % n);
    return map;
}

Bytes expectedPixels(const Bytes &map, const Palette &p) {
    // The planes are indexed without a check, so every index in the map has to be below the
    // palette's count.
    Bytes out;
    for (unsigned char i : map) out.insert(out.end(), {p.red[i], p.green[i], p.blue[i]});
    return out;
}

}  // namespace

TEST(WpgRowCode, RunsAndLiterals) {
    struct Case {
        const char *what;
        Bytes row, codes;
    };
    Bytes distinct(130);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = uint8_t(i);
    const Bytes longLiteral = concat({{0x7F}, Bytes(distinct.begin(), distinct.begin() + 127), {0x03, 127, 128, 129}});
    // A code with the high bit set repeats the next byte as often as its low 7 bits say; one
    // without it announces that many literal bytes. The last byte of a run is left to a literal:
    // 200 equal bytes become 127 + 72 copies and 1 literal, and a pair becomes 1 copy and 1
    // literal.
    const Case cases[] = {
        {"200 equal bytes", Bytes(200, 9), {0xFF, 9, 0xC8, 9, 0x01, 9}},
        {"three different", {1, 2, 3}, {0x03, 1, 2, 3}},
        {"one byte", {7}, {0x01, 7}},
        {"a pair", {5, 5}, {0x81, 5, 0x01, 5}},
        {"literal before a run", {1, 2, 2, 2}, {0x01, 1, 0x82, 2, 0x01, 2}},
        {"127 literals at most", distinct, longLiteral},
    };
    for (const Case &c : cases) EXPECT_EQ(encoded(c.row), c.codes) << c.what;
}

TEST(WpgRowCode, WritesTheCodesAndCountsThem) {
    TempDir dir;
    const std::string path = dir.path("codes");
    vek::File f = vek::File::open(path.c_str(), "wb");
    unsigned char codes[400];
    // The return value is the number of code bytes put in the file, 6 and then 4; the bitmap
    // record's length depends on such counts. The second call continues where the first ended.
    EXPECT_EQ(wpg_encodeRow(f, Bytes(200, 4).data(), 200, codes), 6);
    EXPECT_EQ(wpg_encodeRow(f, Bytes{1, 2, 3}.data(), 3, codes), 4);
    f.close();
    EXPECT_EQ(readFile(path), (Bytes{0xFF, 4, 0xC8, 4, 0x01, 4, 0x03, 1, 2, 3}));
}

TEST(WpgHeader, StartRecordAndColourMaps) {
    TempDir dir;
    const std::string path = dir.path("h.wpg");
    const Palette p = palette(3);
    for (int colours : {16, 256}) {
        vek::File f = vek::File::open(path.c_str(), "wb");
        ASSERT_TRUE(wpg_writeHeader(f, {100, 50}, colours, {p.red.data(), p.green.data(), p.blue.data(), 3}));
        f.close();
        const Bytes h = readFile(path);
        // The whole map record: 16 colours take 2 bytes of type and length, 4 of first index and
        // count, and 48 of samples, making 54. For 256 colours the length needs two more bytes,
        // and 4 + 4 + 768 makes 776.
        const size_t mapBytes = colours == 16 ? 54 : 776;
        ASSERT_EQ(h.size(), 16 + 8 + mapBytes);
        EXPECT_EQ(Bytes(h.begin(), h.begin() + 16), fileHeader());
        // 100 x 50 pixels at 76 an inch in 1/1200 inch: 1578 x 789.
        EXPECT_EQ(Bytes(h.begin() + 16, h.begin() + 24), (Bytes{0x0F, 6, 1, 0, 0x2A, 0x06, 0x15, 0x03}));
        // A length of 52 fits in one byte. 772 does not, so 0xFF announces a 16-bit length, low
        // byte first: 04 03 is 0x0304.
        const Bytes mapStart = colours == 16 ? Bytes{0x0E, 52, 0, 0, 16, 0} : Bytes{0x0E, 0xFF, 0x04, 0x03, 0, 0, 0, 1};
        EXPECT_EQ(Bytes(h.begin() + 24, h.begin() + 24 + std::ptrdiff_t(mapStart.size())), mapStart);
        const size_t triples = 24 + mapStart.size();
        // Three palette entries are followed by zeros up to the map's full 16 or 256 entries,
        // hence the fourth triple and the last byte of the file.
        EXPECT_EQ(Bytes(h.begin() + std::ptrdiff_t(triples), h.begin() + std::ptrdiff_t(triples) + 12),
                  (Bytes{3, 255, 101, 40, 242, 192, 77, 229, 27, 0, 0, 0}));
        EXPECT_EQ(h.back(), 0);
    }
}

TEST(WpgHeader, SidesBeyondTheFieldKeepItsLargestValue) {
    TempDir dir;
    const std::string path = dir.path("h.wpg");
    vek::File f = vek::File::open(path.c_str(), "wb");
    ASSERT_TRUE(wpg_writeHeader(f, {4150, 4151}, 16, {}));
    f.close();
    const Bytes h = readFile(path);
    // The start record begins at 16 and keeps its width at 20 and its height at 22. One pixel more
    // than 4150 would give 65542, which no longer fits in 16 bits and would wrap to a tiny side if
    // it were not held at the maximum.
    EXPECT_EQ(vek::getLe16(&h[20]), 65526);  // 4150 * 1200 / 76
    EXPECT_EQ(vek::getLe16(&h[22]), 0xFFFF);
}

TEST(WpgWriter, SixteenColourFileByteForByte) {
    TempDir dir;
    const std::string path = dir.path("x.wpg");
    const Palette p = palette(3);
    // 3 x 2: a 3-pixel row is two bytes, the second with a low nibble 0.
    ASSERT_EQ(writeMap(path, {1, 2, 0, 2, 2, 2}, {3, 2}, p, COLORMODE_16COLOR), 0);
    const Bytes file = readFile(path);
    // The file's first part is taken from wpg_writeHeader itself, whose bytes the WpgHeader tests
    // check, so the literal bytes here cover only the bitmap and end records.
    vek::File f = vek::File::open(dir.path("h").c_str(), "wb");
    wpg_writeHeader(f, {3, 2}, 16, {p.red.data(), p.green.data(), p.blue.data(), 3});
    f.close();
    // Rows 0x12 0x00 and 0x22 0x20: literal codes 02 12 00 and 02 22 20; length 10 + 6.
    const Bytes expected = concat({readFile(dir.path("h")),
                                   {0x0B, 0xFF, 0x00, 0x80, 16, 0, 3, 0, 2, 0, 4, 0, 76, 0, 76, 0},
                                   {0x02, 0x12, 0x00, 0x02, 0x22, 0x20},
                                   {0x10, 0x00}});
    EXPECT_EQ(file, expected);
}

TEST(WpgWriter, TwoHundredFiftySixColourRowsAreCodedBytes) {
    TempDir dir;
    const std::string path = dir.path("x.wpg");
    Bytes map(200 * 2, 7);
    map[399] = 1;
    ASSERT_EQ(writeMap(path, map, {200, 2}, palette(8), COLORMODE_256COLOR), 0);
    const Bytes file = readFile(path);
    const size_t bitmap = 16 + 8 + 776;
    // The bitmap record has 6 bytes of type and length and 10 of fields before its rows. The first
    // row takes 6 code bytes and the second 7, and the end record adds 2.
    ASSERT_EQ(file.size(), bitmap + 16 + 6 + 7 + 2);
    // Length: 10 + 6 + 7 (0x8000 | 0, then 23).
    EXPECT_EQ(Bytes(file.begin() + bitmap, file.begin() + bitmap + 16),
              (Bytes{0x0B, 0xFF, 0x00, 0x80, 23, 0, 200, 0, 2, 0, 8, 0, 76, 0, 76, 0}));
    // The second row holds 199 sevens and a 1: 127 + 71 copies leave the last seven, which joins
    // the 1 in a literal of two. The codes start afresh at each row and never run across rows.
    EXPECT_EQ(Bytes(file.begin() + bitmap + 16, file.end()),
              (Bytes{0xFF, 7, 0xC8, 7, 0x01, 7, 0xFF, 7, 0xC7, 7, 0x02, 7, 1, 0x10, 0}));
}

TEST(WpgWriter, RefusedModesAndSizes) {
    TempDir dir;
    const std::string path = dir.path("x.wpg");
    const Palette p = palette(2);
    // Three bytes serve both as a map of more than one index and as a single RGB pixel.
    const Bytes one(3, 0);
    for (int mode : {COLORMODE_RGB, COLORMODE_MONOCHROME, COLORMODE_GREYSCALE, 0})
        EXPECT_EQ(writeMap(path, one, {1, 1}, p, mode), IMAGE_ERR_BAD_ARG) << mode;
    ImageSize size{1, 1};
    for (int mode : {COLORMODE_RGB, COLORMODE_MONOCHROME, 7})
        EXPECT_EQ(callWriteRgb(wpg_createFileFromRGB, path.c_str(), IMAGEFILE_WPG, one.data(), &size, mode, 0, 0), IMAGE_ERR_BAD_ARG) << mode;
    // Refused modes must be caught before the file is opened, so that no empty file is left and an
    // existing one would not be truncated.
    EXPECT_FALSE(std::filesystem::exists(path));
    // The bitmap record's size fields are 16 bits.
    EXPECT_EQ(writeMap(path, Bytes(65536, 0), {65536, 1}, p, COLORMODE_256COLOR), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(writeMap(path, Bytes(65536, 0), {1, 65536}, p, COLORMODE_256COLOR), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(writeMap(dir.path("no/such.wpg"), one, {1, 1}, p, COLORMODE_256COLOR), IMAGE_ERR_CANNOT_OPEN);
}

TEST(WpgWriter, AStoppedFileIsWellFormedWithTheRowsWritten) {
    TempDir dir;
    const std::string path = dir.path("x.wpg");
    StopFunction stop(1, 4);
    // The stop function answers 4 on its second call, and the writer returns that answer as its
    // status. It is asked before each row with the row total and the row's index, so row 0 is
    // written and row 1 is not.
    ASSERT_EQ(writeMap(path, {1, 2, 3, 3, 3, 3}, {3, 2}, palette(4), COLORMODE_256COLOR, stop.id()), 4);
    EXPECT_EQ(stop.args(), (std::vector<std::vector<int>>{{2, 0}, {2, 1}}));
    const Bytes file = readFile(path);
    const size_t bitmap = 16 + 8 + 776;
    // The record's length counts just the row written, 10 + 4 = 14, while its height field still
    // says 2. The end record follows, so a reader can walk the records to the end.
    EXPECT_EQ(Bytes(file.begin() + bitmap, file.end()),
              (Bytes{0x0B, 0xFF, 0x00, 0x80, 14, 0, 3, 0, 2, 0, 8, 0, 76, 0, 76, 0, 0x03, 1, 2, 3, 0x10, 0}));
    // True colour: plain polling.
    StopFunction plain(0, 9);
    const ImageSize size{3, 2};
    EXPECT_EQ(callWriteRgb(wpg_createFileFromRGB, path.c_str(), IMAGEFILE_WPG, Bytes(18, 5).data(), &size, COLORMODE_GREYSCALE, 0, plain.id()), 9);
    EXPECT_EQ(plain.args(), (std::vector<std::vector<int>>{{0, 0}}));
    // Stopped at the first poll, the file has no row codes at all: the 16 bytes that begin the
    // bitmap record are followed directly by the end record.
    EXPECT_EQ(readFile(path).size(), bitmap + 16 + 2);
}

TEST(WpgWriter, FailedWritesAreReported) {
    TempDir dir;
    const std::string path = dir.path("x.wpg");
    const ImageSize size{300, 300};
    const Bytes map = mapPattern(300, 300, 16);
    const Bytes rgb(3 * 300 * 300, 100);
    // Even the flat grey picture goes past this limit: each row of 300 equal bytes codes to 8
    // bytes, so 300 rows take 2400 on top of the 816 before them.
    FileSizeLimit limit(3000);
    EXPECT_EQ(writeMap(path, map, size, palette(16), COLORMODE_16COLOR), IMAGE_ERROR);
    EXPECT_EQ(callWriteRgb(wpg_createFileFromRGB, path.c_str(), IMAGEFILE_WPG, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), IMAGE_ERROR);
}

// libwpg's wpg2svg embeds the bitmap as a BMP; ImageMagick reads the file itself. Both must show
// each pixel in its palette colour.
TEST(WpgPeers, LibwpgAndImageMagickShowThePaletteColours) {
    VEK_REQUIRE_PEER("wpg2svg");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    struct Case {
        int mode, colours, w, h;
    };
    // The sizes cover a half-filled last byte (7 pixels at 4 bits), palettes smaller than the map
    // they are stored in, and a run beyond 127: with 3 colours each 300-pixel row is a single
    // index.
    for (const Case &c : {Case{COLORMODE_16COLOR, 16, 7, 5}, Case{COLORMODE_16COLOR, 5, 2, 3},
                          Case{COLORMODE_256COLOR, 200, 9, 4}, Case{COLORMODE_256COLOR, 3, 300, 2}}) {
        const std::string path = dir.path("x.wpg"), bmp = dir.path("svg.bmp");
        const Palette p = palette(c.colours);
        const Bytes map = mapPattern(c.w, c.h, c.colours);
        ASSERT_EQ(writeMap(path, map, {c.w, c.h}, p, c.mode), 0);
        const Bytes expected = expectedPixels(map, p);

        PeerImage magick;
        ASSERT_TRUE(magickDecode(path, magick)) << c.w << "x" << c.h;
        EXPECT_EQ(magick.width, c.w);
        EXPECT_EQ(magick.height, c.h);
        EXPECT_EQ(magick.rgb, expected) << "ImageMagick, " << c.w << "x" << c.h;

        // sed prints only the base64 text embedded in the SVG, and base64 turns it back into the
        // BMP. The redirection empties the file first, so the previous case's picture cannot be
        // taken for this one.
        ASSERT_EQ(run("wpg2svg " + shellQuote(path) + " | sed -n 's/.*base64,\\([^\"]*\\)\".*/\\1/p' | base64 -d > " +
                      shellQuote(bmp)),
                  0);
        PeerImage svg;
        ASSERT_TRUE(magickDecode(bmp, svg)) << "wpg2svg, " << c.w << "x" << c.h;
        EXPECT_EQ(svg.width, c.w);
        EXPECT_EQ(svg.height, c.h);
        EXPECT_EQ(svg.rgb, expected) << "wpg2svg, " << c.w << "x" << c.h;
    }
}

TEST(WpgPeers, GreyPicturesShowTheirGreyValues) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("g.wpg");
    const int w = 5, h = 3;
    Bytes rgb(size_t(w * h * 3));
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 17);
    const ImageSize size{w, h};
    ASSERT_EQ(callWriteRgb(wpg_createFileFromRGB, path.c_str(), IMAGEFILE_WPG, rgb.data(), &size, COLORMODE_GREYSCALE, 0, 0), 0);
    PeerImage magick;
    ASSERT_TRUE(magickDecode(path, magick));
    // The writer takes the planar samples, but the expected greys are computed pixel by pixel, so
    // the samples are interleaved first.
    const Bytes inter = planarToInterleaved(rgb, w, h);
    Bytes expected;
    for (size_t i = 0; i < inter.size(); i += 3) {
        // Adding 0.5 before the cast rounds to the nearest value. The weights add up to 1, so
        // equal channels keep their value: 100 gives 100.5 and is cut to 100.
        const auto v = uint8_t(0.30 * inter[i] + 0.59 * inter[i + 1] + 0.11 * inter[i + 2] + 0.5);
        expected.insert(expected.end(), {v, v, v});
    }
    EXPECT_EQ(magick.rgb, expected);
}

/*
 * Runs the command line tool through the shell and checks its exit status, the text it prints and
 * the files it writes. Typically a test has the tool draw a test card, converts that, and reads
 * the result back through the library, either as indices with a palette (readMap) or as row-planar
 * RGB (readRgb), so that pixels are compared and not file bytes. Steps that later ones depend on
 * are asserted, which ends the test there; independent findings are only expected, so one run can
 * report several.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {
std::string tool() { return VEK_TOOL_PATH; }
}  // namespace

TEST(Tool, FormatsListsBothMenusWithModes) {
    std::string out;
    ASSERT_EQ(run(shellQuote(tool()) + " formats", &out), 0);
    EXPECT_NE(out.find("All Files [*.*]"), std::string::npos);
    EXPECT_NE(out.find("Windows BMP"), std::string::npos);
    EXPECT_EQ(out.find('~'), std::string::npos);
    // BMP: every mode but mono, 256 colours the default.
    EXPECT_NE(out.find("rgb 256* 16 grey"), std::string::npos) << out;
}

TEST(Tool, VersionAndHelp) {
    std::string out;
    EXPECT_EQ(run(shellQuote(tool()) + " --version", &out), 0);
    EXPECT_NE(out.find("vekimage"), std::string::npos);
    out.clear();
    EXPECT_EQ(run(shellQuote(tool()) + " --help", &out), 0);
    EXPECT_NE(out.find("formats"), std::string::npos);
    // Only the status matters here, so the message is thrown away.
    EXPECT_NE(run(shellQuote(tool()) + " no-such-command 2>/dev/null"), 0);
}

namespace {

std::string sq(const std::string &s) { return shellQuote(s); }

// Runs the tool with arguments; returns the exit status with standard output and error joined.
int runTool(const std::string &args, std::string &out) { return run(sq(tool()) + " " + args + " 2>&1", &out); }

// A palette picture as plain copies: one index byte per pixel, row after row without padding, and
// three palette arrays of count entries each.
struct MapImage {
    ImageSize size{0, 0};
    Bytes indices, red, green, blue;
    int count = 0;
};

// The library's block is copied and freed here, so callers own nothing. A failed read has already
// marked the test as failed; without a block the arrays come back empty and the caller's
// comparisons still run.
MapImage readMap(const std::string &path) {
    MapImage m;
    unsigned char r[256], g[256], b[256];
    unsigned char *image = nullptr;
    EXPECT_EQ(imageRUX_readFileToMap(&image, &m.size, r, g, b, &m.count, path.c_str(), -1, 0), 0) << path;
    if (!image) return m;
    m.indices.assign(image, image + size_t(m.size.x) * size_t(m.size.y));
    m.red.assign(r, r + m.count);
    m.green.assign(g, g + m.count);
    m.blue.assign(b, b + m.count);
    ruxSystem_vekFree(image);
    return m;
}

}  // namespace

// The GIF and not the card is the reference, since reducing the card to 16 colours may change it.
// From the GIF to the BMP nothing may change: the vectors are compared whole, so the number of
// palette entries has to agree as well as their order.
TEST(Tool, TestCardConvertsToGifAndBackKeepingIndicesAndPalette) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), gif = dir.path("card.gif"), back = dir.path("back.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 64x48", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(gif) + " --mode 16", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(gif) + " " + sq(back) + " --mode 16", out), 0) << out;
    MapImage a = readMap(gif), b = readMap(back);
    EXPECT_EQ(a.size.x, 64);
    EXPECT_EQ(a.size.y, 48);
    EXPECT_LE(a.count, 16);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.red, b.red);
    EXPECT_EQ(a.green, b.green);
    EXPECT_EQ(a.blue, b.blue);
}

TEST(Tool, InfoTellsHowTheTypeWasFound) {
    TempDir dir;
    std::string out, gif = dir.path("card.gif"), bare = dir.path("card-without-extension");
    ASSERT_EQ(runTool("testcard " + sq(dir.path("card.bmp")) + " --size 20x10", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(dir.path("card.bmp")) + " " + sq(gif), out), 0) << out;
    // The same bytes under a name without an extension, so only the content can tell the type.
    writeFile(bare, readFile(gif));
    ASSERT_EQ(runTool("info " + sq(gif) + " " + sq(bare), out), 0) << out;
    EXPECT_NE(out.find("card.gif: GIF (type 7, by content), GIF89a, 20 x 10, 256 colours, origin upper left"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("card-without-extension: GIF (type 7, by content), GIF89a, 20 x 10"), std::string::npos) << out;
}

TEST(Tool, ConvertScalesToTheRequestedSize) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), small = dir.path("small.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 40x30", out), 0) << out;
    // In proportion, a 40 x 30 card would be 10 x 7.5 at this width. A result of exactly 10 x 5
    // shows that the size was taken as given and the picture not fitted into it.
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(small) + " --mode rgb --size 10x5!", out), 0) << out;
    ImageSize size{0, 0};
    int mode = 0;
    ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, small.c_str(), -1), 0);
    EXPECT_EQ(size.x, 10);
    EXPECT_EQ(size.y, 5);
    EXPECT_EQ(mode, COLORMODE_RGB);
}

TEST(Tool, ErrorsAreOneLineNamingTheFileAndTheCause) {
    TempDir dir;
    std::string notGif = dir.path("in.gif");
    // A GIF signature and seven more bytes, with no picture after them: the file is named as a GIF
    // in the message but cannot be read as one.
    writeFile(notGif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    std::string card = dir.path("card.bmp"), out;
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 8x8", out), 0) << out;
    struct Case {
        std::string args, line;
    };
    // The first two cases fail on the input, the others on the output: a directory that does not
    // exist, a colour mode the type lacks, and an extension that names no type. The message begins
    // with the path at fault, which is the output's in those last three.
    const Case cases[] = {
        {"convert " + sq(notGif) + " " + sq(dir.path("x.bmp")), notGif + ": not a readable GIF file\n"},
        {"convert " + sq(dir.path("missing.gif")) + " " + sq(dir.path("x.bmp")),
         dir.path("missing.gif") + ": cannot open file: No such file or directory\n"},
        {"convert " + sq(card) + " " + sq(dir.path("no/such/dir/out.bmp")),
         dir.path("no/such/dir/out.bmp") + ": cannot create file: No such file or directory\n"},
        {"convert " + sq(card) + " " + sq(dir.path("out.gif")) + " --mode rgb",
         dir.path("out.gif") + ": colour mode not supported by GIF: --mode rgb (it writes 256, 16, grey)\n"},
        {"convert " + sq(card) + " " + sq(dir.path("out.zzz")),
         dir.path("out.zzz") + ": unknown output type (name one with --type)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        std::string text;
        EXPECT_NE(runTool(c.args, text), 0);
        // Compared whole, with standard error joined in, so an extra line or a second message
        // fails the test too.
        EXPECT_EQ(text, c.line);
    }
}

TEST(Tool, CompressChoosesCompressedTiffAndQualityReachesJpeg) {
    VEK_REQUIRE_PEER("tiffinfo");
    TempDir dir;
    std::string out, card = dir.path("card.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 64x48", out), 0) << out;
    // Both files come from the same card and differ only by the option. The scheme is read by
    // tiffinfo, so the check does not rest on the library's own reader.
    for (bool compress : {false, true}) {
        std::string tif = dir.path(compress ? "lzw.tif" : "raw.tif");
        ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(tif) + (compress ? " --compress" : ""), out), 0) << out;
        std::string tags;
        ASSERT_EQ(run("tiffinfo " + sq(tif) + " 2>&1", &tags), 0);
        EXPECT_NE(tags.find(compress ? "Compression Scheme: LZW" : "Compression Scheme: None"), std::string::npos)
            << tags;
    }
    std::string low = dir.path("low.jpg"), high = dir.path("high.jpg");
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(low) + " --quality 10", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(high) + " --quality 90", out), 0) << out;
    // Picture and size are the same for both, so only the quality can account for the smaller
    // file.
    EXPECT_LT(readFile(low).size(), readFile(high).size());
}

TEST(Tool, GreyJpegsConvertToPaletteFilesThroughTrueColour) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), grey = dir.path("grey.jpg"), gif = dir.path("grey.gif");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 32x24", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(grey) + " --mode grey", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(grey) + " " + sq(gif) + " --mode 256", out), 0) << out;
    // JPEG is lossy, so the pixels need not match the card's and only the size is checked.
    MapImage m = readMap(gif);
    EXPECT_EQ(m.size.x, 32);
    EXPECT_EQ(m.size.y, 24);
}

TEST(Tool, ConvertWritesPostScriptWpgAndImgAndReadsImg) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp");
    // A width of 21 exercises row padding: 21 RGB pixels take 63 bytes, which a BMP row fills up
    // to 64. A reader or writer that forgot the padding would shift the rows that follow.
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 21x9", out), 0) << out;
    for (const char *name : {"card.eps", "card.wpg", "card.p", "card.a"})
        ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(dir.path(name)), out), 0) << name << ": " << out;
    const Bytes eps = readFile(dir.path("card.eps")), wpg = readFile(dir.path("card.wpg"));
    // The literal is 23 characters long; the slice has to change with it.
    EXPECT_EQ(std::string(eps.begin(), eps.begin() + 23), "%!PS-Adobe-2.0 EPSF-1.2");
    EXPECT_EQ(Bytes(wpg.begin(), wpg.begin() + 4), (Bytes{0xFF, 'W', 'P', 'C'}));
    ASSERT_EQ(runTool("info " + sq(dir.path("card.p")) + " " + sq(dir.path("card.a")), out), 0) << out;
    EXPECT_NE(out.find("card.p: Img (type 11, by content), 21 x 9, 256 colours"), std::string::npos) << out;
    EXPECT_NE(out.find("card.a: Img (24 Bit) (type 12, by content), 21 x 9, true colour"), std::string::npos) << out;

    // Img back to a palette file keeps indices and palette; Img 24-bit back to BMP keeps the pixels.
    const std::string back = dir.path("back.bmp"), back24 = dir.path("back24.bmp");
    ASSERT_EQ(runTool("convert " + sq(dir.path("card.p")) + " " + sq(back) + " --mode 256", out), 0) << out;
    MapImage a = readMap(dir.path("card.p")), b = readMap(back);
    EXPECT_EQ(a.indices, b.indices);
    // Asserted because the slice of b.red below takes a.count entries and would run past the end
    // of a shorter palette.
    ASSERT_GE(b.count, a.count);  // BMP keeps all 256 entries
    EXPECT_EQ(a.red, Bytes(b.red.begin(), b.red.begin() + a.count));
    ASSERT_EQ(runTool("convert " + sq(dir.path("card.a")) + " " + sq(back24) + " --mode rgb", out), 0) << out;
    unsigned char *original = nullptr, *again = nullptr;
    ImageSize s1{}, s2{};
    ASSERT_EQ(imageRUX_readFileToRGB(&original, &s1, card.c_str(), -1, nullptr, 0), 0);
    ASSERT_EQ(imageRUX_readFileToRGB(&again, &s2, back24.c_str(), -1, nullptr, 0), 0);
    // 21 * 9 * 3 = 567 samples. The card itself is the reference here, as no step on this way, BMP
    // to 24-bit Img to BMP, reduces the colours.
    EXPECT_EQ(Bytes(original, original + 21 * 9 * 3), Bytes(again, again + 21 * 9 * 3));
    ruxSystem_vekFree(original);
    ruxSystem_vekFree(again);

    // Img found by its content too.
    const std::string bare = dir.path("img-without-extension");
    writeFile(bare, readFile(dir.path("card.p")));
    ASSERT_EQ(runTool("info " + sq(bare), out), 0) << out;
    EXPECT_NE(out.find("Img (type 11, by content)"), std::string::npos) << out;
}

namespace {

// RGB in rows of three runs: all the reds of a row, then its greens, then its blues. At width 40,
// pixel (2, 5) has its row at 2 * 3 * 40 = 240, so its samples are at 245, 285 and 325. The method
// at does not check its arguments; callers compare the sizes first.
struct Rgb {
    ImageSize size{0, 0};
    Bytes planar;
    std::array<unsigned char, 3> at(int r, int c) const {
        const size_t row = size_t(r) * 3 * size_t(size.x);
        return {planar[row + size_t(c)], planar[row + size_t(size.x) + size_t(c)], planar[row + 2 * size_t(size.x) + size_t(c)]};
    }
};

// Like readMap, it copies the samples and gives the block back; after a failed read that yields no
// block, planar stays empty.
Rgb readRgb(const std::string &path) {
    Rgb out;
    unsigned char *rgb = nullptr;
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &out.size, path.c_str(), -1, nullptr, 0), 0) << path;
    if (rgb) out.planar.assign(rgb, rgb + 3 * size_t(out.size.x) * size_t(out.size.y));
    ruxSystem_vekFree(rgb);
    return out;
}

}  // namespace

TEST(Tool, ConvertCropsTurnsAndMirrors) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 40x30", out), 0) << out;
    const Rgb in = readRgb(card);
    ASSERT_EQ(in.size.x, 40);
    struct Case {
        std::string args;
        ImageSize size;
        std::function<std::pair<int, int>(int, int)> from;  // output (row, column) -> input (row, column)
    };
    // Sizes are width by height, while the functions take row and column. Corners are inclusive:
    // 5,4,24,19 is 24 - 5 + 1 = 20 wide and 19 - 4 + 1 = 16 high, the same as 20x16+5+4. With -5-4
    // the rectangle starts outside and loses 5 columns and 4 rows, leaving 15 x 12; from +30+20
    // only 10 x 10 of the 40 x 30 card is left.
    const Case cases[] = {
        // 90 is a quarter turn clockwise, as ImageMagick's: the left edge becomes the top edge.
        {"--rotate 90", {30, 40}, [](int i, int j) { return std::pair{29 - j, i}; }},
        {"--rotate 270", {30, 40}, [](int i, int j) { return std::pair{j, 39 - i}; }},
        {"--rotate -90", {30, 40}, [](int i, int j) { return std::pair{j, 39 - i}; }},
        {"--rotate 180", {40, 30}, [](int i, int j) { return std::pair{29 - i, 39 - j}; }},
        {"--flip", {40, 30}, [](int i, int j) { return std::pair{29 - i, j}; }},
        {"--flop", {40, 30}, [](int i, int j) { return std::pair{i, 39 - j}; }},
        {"--crop 5,4,24,19", {20, 16}, [](int i, int j) { return std::pair{i + 4, j + 5}; }},
        {"--crop 20x16+5+4", {20, 16}, [](int i, int j) { return std::pair{i + 4, j + 5}; }},
        // The part of the rectangle inside the picture.
        {"--crop 20x16-5-4", {15, 12}, [](int i, int j) { return std::pair{i, j}; }},
        {"--crop 20x16+30+20", {10, 10}, [](int i, int j) { return std::pair{i + 20, j + 30}; }},
        // Cropped to 20 x 16, turned clockwise to 16 x 20, then mirrored left to right.
        {"--crop 5,4,24,19 --rotate 90 --flop", {16, 20}, [](int i, int j) { return std::pair{j + 4, i + 5}; }},
        // Scaled by the nearest pixels: every other column and row (0 .. 38 of 39).
        {"--crop 0,0,38,28 --size 20x15 --filter nearest", {20, 15}, [](int i, int j) { return std::pair{2 * i, 2 * j}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const std::string result = dir.path("out.bmp");
        ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(result) + " --mode rgb " + c.args, out), 0) << out;
        const Rgb got = readRgb(result);
        // Sizes come before pixels: with a wrong width, at would pick samples from other rows or
        // past the end.
        ASSERT_EQ(got.size.x, c.size.x);
        ASSERT_EQ(got.size.y, c.size.y);
        for (int i = 0; i < c.size.y; ++i)
            for (int j = 0; j < c.size.x; ++j) {
                // The chained case worked out: the turn takes output (i, j) from cropped (15 - j,
                // i), and the mirroring puts 15 - j for j, which leaves (j, i). Adding the crop's
                // origin, row 4 and column 5, gives (j + 4, i + 5).
                auto [r, col] = c.from(i, j);
                ASSERT_EQ(got.at(i, j), in.at(r, col)) << i << "," << j;
            }
    }
}

TEST(Tool, PaletteFilesAreTurnedAsIndices) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), gif = dir.path("card.gif"), turned = dir.path("turned.gif");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 24x10", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(gif) + " --mode 256", out), 0) << out;
    // The crop is applied before the turn although it is named after it: 2,1,21,8 is a 20 x 8 part
    // of the 24 x 10 picture, while column 21 would lie outside a picture already turned to 10 x
    // 24.
    ASSERT_EQ(runTool("convert " + sq(gif) + " " + sq(turned) + " --mode 256 --rotate 90 --crop 2,1,21,8", out), 0) << out;
    // As an example of the mapping below, the first pixel of the turned file comes from row 8,
    // column 2 of the GIF, which is index 8 * 24 + 2 = 194.
    const MapImage a = readMap(gif), b = readMap(turned);
    ASSERT_EQ(b.size.x, 8);
    ASSERT_EQ(b.size.y, 20);
    // The colour of each pixel exactly (the GIF writer may number the entries anew).
    auto colour = [](const MapImage &m, size_t at) {
        const unsigned char i = m.indices[at];
        return std::array<unsigned char, 3>{m.red[i], m.green[i], m.blue[i]};
    };
    // Crop 20 x 8 from (2, 1), then a quarter turn clockwise: output (i, j) is cropped (7 - j, i).
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ(colour(b, size_t(i) * 8 + j), colour(a, size_t(7 - j + 1) * 24 + size_t(i + 2))) << i << "," << j;
}

TEST(Tool, GeometryArgumentsAreChecked) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), result = dir.path("out.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 40x30", out), 0) << out;
    // Among these, 0,0,40,5 fails because the last column is 39, and 3,3,2,9 because its right
    // edge is left of its left edge. 10x10+40+0 starts just past the picture and 10x10-10+0 ends
    // just before it, so neither holds a pixel. The rest have no width or are malformed.
    for (const char *crop : {"0,0,40,5", "3,3,2,9", "1,2,3", "-1,0,4,4", "a,b,c,d", "10x10+40+0", "10x10-10+0",
                             "10x10", "10x10+1", "0x10+1+1", "10x10+1+1+1", "10x10++1+1"}) {
        out.clear();
        // The crop goes in unquoted, which works because none of these strings holds a character
        // special to the shell. The status is exactly 2, not merely other than 0.
        EXPECT_EQ(runTool("convert " + sq(card) + " " + sq(result) + " --crop " + crop, out), 2);
        EXPECT_EQ(out, card + ": bad crop \"" + crop +
                           "\" (want WxH+X+Y reaching into the 40 x 30 image, or X0,Y0,X1,Y1 inside it)\n");
    }
    // Only the first is no number at all; inf, nan and 1e9 are forms that strtod accepts, so
    // checking that the text parses would not be enough to refuse them.
    for (const char *angle : {"ninety", "inf", "nan", "1e9"}) {
        EXPECT_EQ(runTool("convert " + sq(card) + " " + sq(result) + " --rotate " + angle, out), 2);
        EXPECT_NE(out.find("--rotate"), std::string::npos) << out;
    }
}

TEST(Tool, AWhitePictureReducedToOnePixelStaysWhite) {
    // 1300 -> 1 once weighed every pixel 0 and came out black.
    TempDir dir;
    const std::string white = dir.path("white.bmp"), dot = dir.path("dot.bmp");
    const ImageSize size{1300, 3};
    // Three samples for each of 1300 x 3 pixels. As all are 255, the order of the samples does not
    // matter.
    const Bytes rgb(3 * 1300 * 3, 255);
    ASSERT_EQ(imageRUX_createFileFromRGB(white.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb.data(), 0), 0);
    std::string out;
    ASSERT_EQ(runTool("convert " + sq(white) + " " + sq(dot) + " --mode rgb --size 1x1", out), 0) << out;
    const Rgb got = readRgb(dot);
    // One pixel is three samples; the size is settled first so that the next check speaks of
    // colour only.
    ASSERT_EQ(got.planar.size(), 3u);
    EXPECT_EQ(got.planar, Bytes(3, 255));
}

TEST(Tool, IntergraphAndFaxFilesConvertAndTellTheirKind) {
    TempDir dir;
    std::string out;
    const std::string card = dir.path("card.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 64x40", out), 0) << out;
    struct Case {
        const char *file, *info;
    } cases[] = {
        {"card.rgb", "Intergraph RGB (type 1, by content), 64 x 40, true colour"},
        {"card.rle", "Intergraph RLE (type 13, by content), 64 x 40, monochrome"},
        {"card.cot", "Intergraph COT (type 17, by content), 64 x 40, greyscale"},
        {"card.cit", "Intergraph CIT (type 19, by content), 64 x 40, monochrome"},
    };
    // Each type is chosen by the extension on writing but has to be found by content on reading.
    // Converting back must succeed, and back.bmp is overwritten each time; the pixels are compared
    // after the loop from the files themselves.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.path(c.file);
        ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(path), out), 0) << out;
        ASSERT_EQ(runTool("info " + sq(path), out), 0) << out;
        EXPECT_NE(out.find(c.info), std::string::npos) << out;
        ASSERT_EQ(runTool("convert " + sq(path) + " " + sq(dir.path("back.bmp")) + " --mode rgb", out), 0) << out;
    }
    // True colour survives the RGB row file exactly; the bilevel files agree with each other.
    EXPECT_EQ(readRgb(dir.path("card.rgb")).planar, readRgb(card).planar);
    // Both files hold the same card reduced to two colours, so they have to decode to the same
    // pixels although their types differ.
    EXPECT_EQ(readRgb(dir.path("card.rle")).planar, readRgb(dir.path("card.cit")).planar);
    // Found by their content without an extension, and the fax family by content.
    writeFile(dir.path("bare"), readFile(dir.path("card.cit")));
    ASSERT_EQ(runTool("info " + sq(dir.path("bare")), out), 0) << out;
    EXPECT_NE(out.find("Intergraph CIT (type 19, by content)"), std::string::npos) << out;
    Bytes rlc = {0x00, 0x02, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00};
    writeFile(dir.path("set.rlc"), rlc);
    ASSERT_EQ(runTool("info " + sq(dir.path("set.rlc")), out), 0) << out;
    // Here the extension decides, unlike for the copy of the CIT file above, and the expected text
    // says so.
    EXPECT_NE(out.find("RLC (type 24, by extension), 8 x 2, monochrome"), std::string::npos) << out;
    ASSERT_EQ(runTool("convert " + sq(dir.path("set.rlc")) + " " + sq(dir.path("set.gif")), out), 0) << out;
    // An empty file offers no content to go by, so the type can come only from the extension, and
    // the size reported cannot have been read from the file. It still counts as a success.
    writeFile(dir.path("page.fax"), {});
    ASSERT_EQ(runTool("info " + sq(dir.path("page.fax")), out), 0) << out;
    EXPECT_NE(out.find("raw fax (type 21, by extension), 1728 x 84, monochrome"), std::string::npos) << out;
}

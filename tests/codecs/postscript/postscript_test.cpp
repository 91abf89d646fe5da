/*
 * Checks the PostScript writer by writing small pictures into a temporary directory and reading
 * the files back as text. Pixels go in row-planar, a row's reds, then its greens, then its blues,
 * and the text is compared with exact strings or fragments. The Ghostscript test renders the file
 * to a PPM and samples it instead, so it also shows that the page size, the scale and the image
 * matrix agree. The last test enters through the imageRUX calls rather than the writer itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "codecs/postscript/postscript.h"
#include "tests/support/codec_calls.h"
#include "tests/support/test_support.h"

using namespace vek::test;
using vek::postscript::writeRgb;

namespace {

int writeEps(const std::string &path, const Bytes &rgb, ImageSize size, int mode, int stop = 0) {
    return callWriteRgb(writeRgb, path.c_str(), IMAGEFILE_POSTSCRIPT, rgb.data(), &size, mode, 0, stop);
}

std::string text(const std::string &path) {
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// box is the page's width and height in points, as text. The path goes in unaltered, so a test
// whose path has unprintable characters must pass the title it expects.
std::string prolog(const std::string &path, const char *box) {
    return std::string("%!PS-Adobe-2.0 EPSF-1.2\r\n%%Creator: Tessaravonix 4.0\r\n%%Title: ") + path +
           "\r\n%%BoundingBox: 0 0 " + box + "\r\n";
}

// Pixels listed top row first as (r, g, b), in row-planar form.
Bytes planar(const std::vector<std::array<int, 3>> &pixels, int width) {
    Bytes interleaved;
    for (const auto &p : pixels)
        for (int c : p) interleaved.push_back(uint8_t(c));
    // The height comes from the pixel count, so the list must hold whole rows: 6 pixels at width 3
    // make 2 rows.
    return interleavedToPlanar(interleaved, width, int(pixels.size()) / width);
}

// What Ghostscript paints: the page at 720 dpi (10 device pixels a point), sampled at the centre
// of each of the picture's w x h pixels, pixel-interleaved.
bool ghostscriptPixels(const std::string &eps, int w, int h, Bytes &out) {
    const std::string ppm = eps + ".ppm";
    // EPSCrop makes the page the bounding box, so a 5 x 3 picture on its 6 x 3 point page comes
    // out as 60 x 30 device pixels.
    if (run("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r720 -sDEVICE=ppmraw -sOutputFile=" + shellQuote(ppm) + " " +
            shellQuote(eps) + " 2>&1") != 0)
        return false;
    const Bytes file = readFile(ppm);
    std::string head(file.begin(), file.begin() + std::ptrdiff_t(std::min<size_t>(file.size(), 200)));
    std::istringstream in(head);
    std::string token, magic;
    std::vector<int> numbers;
    in >> magic;
    while (numbers.size() < 3 && in >> token) {
        if (token[0] == '#') {
            std::getline(in, token);
            continue;
        }
        numbers.push_back(std::stoi(token));
    }
    if (magic != "P6" || numbers.size() != 3) return false;
    const int pw = numbers[0], ph = numbers[1];
    if (file.size() < size_t(pw) * size_t(ph) * 3) return false;
    // The samples are the last pw * ph * 3 bytes, so counting back from the end avoids working out
    // where the header stops. The size test above keeps the subtraction from wrapping.
    const unsigned char *px = file.data() + (file.size() - size_t(pw) * size_t(ph) * 3);
    out.clear();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Adding 0.5 aims at the middle of the painted cell, away from its edges: on a page 60
            // pixels wide, column 0 of 5 is read at x = 6 and column 4 at x = 54.
            const int x = int((i + 0.5) * pw / w), y = int((j + 0.5) * ph / h);
            const unsigned char *p = px + (size_t(y) * size_t(pw) + size_t(x)) * 3;
            out.insert(out.end(), p, p + 3);
        }
    return true;
}

// A picture whose every pixel differs.
Bytes pattern(int w, int h) {
    Bytes rgb(size_t(w) * size_t(h) * 3);
    // 37 is odd, so the values go through all 256 bytes before repeating: 11, 48, 85 and so on,
    // wrapping to 14 at i = 7.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 37 + 11) % 256);
    return rgb;
}

}  // namespace

TEST(PostScriptWriter, ColourFileByteForByte) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    // Pixels (0x12, 0x34, 0x56) and (0xAB, 0xCD, 0xEF).
    ASSERT_EQ(writeEps(path, {0x12, 0xAB, 0x34, 0xCD, 0x56, 0xEF}, {2, 1}, COLORMODE_RGB), 0);
    // Each string holds one row of one channel, 2 bytes here, and the hex digits keep the input's
    // row-planar order. The -1 and the last 1 in the matrix flip the picture, since PostScript's y
    // axis points up and the first row is the top one.
    EXPECT_EQ(text(path), prolog(path, "2 1") +
                              "/rstr 2 string def\r\n/gstr 2 string def\r\n/bstr 2 string def\r\n"
                              "2 1 scale\r\n2 1 8 [2 0 0 -1 0 1]\r\n"
                              " {currentfile rstr readhexstring pop}\r\n"
                              " {currentfile gstr readhexstring pop}\r\n"
                              " {currentfile bstr readhexstring pop}\r\n"
                              " true 3 colorimage\r\n"
                              "12AB34CD56EF\r\nshowpage\r\n%%Trailer\r\n");
}

TEST(PostScriptWriter, GreyFileByteForByte) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    // White, pure red, then (10, 20, 30): FF, 4D (0.30 * 255 + 0.5 = 77), 12.
    const Bytes rgb = planar({{255, 255, 255}, {255, 0, 0}, {0, 0, 0}, {10, 20, 30}, {0, 255, 0}, {0, 0, 255}}, 3);
    ASSERT_EQ(writeEps(path, rgb, {3, 2}, COLORMODE_GREYSCALE), 0);
    // (0, 255, 0) gives 150.95, cut to 150 or 96 hex, and (0, 0, 255) gives 28.55, cut to 28 or
    // 1C.
    EXPECT_EQ(text(path), prolog(path, "3 2") +
                              "/picstr 3 string def\r\n3 2 scale\r\n"
                              "3 2 8 [3 0 0 -2 0 2] {currentfile picstr readhexstring pop} image\r\n"
                              "FF4D00\r\n12961C\r\nshowpage\r\n%%Trailer\r\n");
}

TEST(PostScriptWriter, GreySumsTheBlueTermFirst) {
    // (1, 4, 44) is 7 in this order and 8 in the library's usual one.
    TempDir dir;
    const std::string path = dir.path("x.eps");
    // 0.11 * 44 + 0.59 * 4 + 0.30 * 1 + 0.5 is exactly 8 on paper, so the rounding error of the
    // sum, which depends on its order, decides between 7 and 8.
    ASSERT_EQ(writeEps(path, {1, 4, 44}, {1, 1}, COLORMODE_GREYSCALE), 0);
    EXPECT_NE(text(path).find("image\r\n07\r\n"), std::string::npos);
}

TEST(PostScriptWriter, PageSizeIsOnePointTwoFivePointsAPixel) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    ASSERT_EQ(writeEps(path, Bytes(100 * 40 * 3, 0), {100, 40}, COLORMODE_RGB), 0);
    const std::string t = text(path);
    EXPECT_NE(t.find("%%BoundingBox: 0 0 125 50\r\n"), std::string::npos);
    EXPECT_NE(t.find("\r\n125 50 scale\r\n100 40 8 [100 0 0 -40 0 40]\r\n"), std::string::npos);
    // 3 * 1.25 is 3.75, and the fraction is dropped, not rounded.
    ASSERT_EQ(writeEps(path, Bytes(27, 0), {3, 3}, COLORMODE_GREYSCALE), 0);
    EXPECT_NE(text(path).find("%%BoundingBox: 0 0 3 3\r\n"), std::string::npos);
}

TEST(PostScriptWriter, OtherModesAreRefusedBeforeTheFileIsMade) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    for (int mode : {COLORMODE_256COLOR, COLORMODE_16COLOR, COLORMODE_MONOCHROME, 0}) {
        EXPECT_EQ(writeEps(path, Bytes(3, 0), {1, 1}, mode), IMAGE_ERR_BAD_ARG) << mode;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(writeEps(path, Bytes(3, 0), {0, 1}, COLORMODE_RGB), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(writeEps(dir.path("no/such.eps"), Bytes(3, 0), {1, 1}, COLORMODE_RGB), IMAGE_ERR_CANNOT_OPEN);
}

TEST(PostScriptWriter, ALineBreakInThePathCannotEndTheTitle) {
    TempDir dir;
    const std::string path = dir.path("a\r\nshowpage\n.eps");
    ASSERT_EQ(writeEps(path, Bytes(3, 0), {1, 1}, COLORMODE_GREYSCALE), 0);
    const std::string t = text(path);
    EXPECT_NE(t.find("%%Title: " + dir.path("a??showpage?.eps") + "\r\n"), std::string::npos);
    // Equal first and last matches mean that no second line consists of showpage alone.
    EXPECT_EQ(t.find("\r\nshowpage\r\n"), t.rfind("\r\nshowpage\r\n"));
}

TEST(PostScriptWriter, TheTitleKeepsEveryPrintableCharacterAndOnlyThose) {
    TempDir dir;
    // Either side of the printable range: 0x1F and 0x7F become '?', the space and 0x7E stay.
    const std::string name = std::string("a b\x1F\x20\x7E\x7F.eps");
    const std::string path = dir.path(name);
    ASSERT_EQ(writeEps(path, Bytes(3, 0), {1, 1}, COLORMODE_RGB), 0);
    // Each replaced character becomes one '?', so the raw path's prolog has the same length as the
    // expected one.
    EXPECT_EQ(text(path).substr(0, prolog(path, "1 1").size()), prolog(dir.path("a b? ~?.eps"), "1 1"));
}

TEST(PostScriptWriter, AStopEndsTheRowsAndKeepsTheEpilogue) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    // The call with index 1, the second, returns 6, so one row is written. Unlike the Sun raster
    // writer, this one hands back the stop's own value.
    StopFunction stop(1, 6);
    EXPECT_EQ(writeEps(path, Bytes(2 * 3 * 3, 0xA0), {2, 3}, COLORMODE_GREYSCALE, stop.id()), 6);
    EXPECT_EQ(stop.args(), (std::vector<std::vector<int>>{{0, 0}, {0, 0}}));
    const std::string t = text(path);
    EXPECT_EQ(t.substr(t.find("image\r\n")), "image\r\nA0A0\r\nshowpage\r\n%%Trailer\r\n");
}

TEST(PostScriptWriter, FailedWritesAreReported) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    // The colour rows alone need 100 * 100 * 6 = 60000 hex digits, far beyond the 2000 allowed.
    FileSizeLimit limit(2000);
    EXPECT_EQ(writeEps(path, Bytes(100 * 100 * 3, 1), {100, 100}, COLORMODE_RGB), IMAGE_ERROR);
}

TEST(PostScriptWriter, GhostscriptPaintsTheColoursAndGreys) {
    VEK_REQUIRE_PEER("gs");
    TempDir dir;
    for (auto [w, h] : {std::pair{5, 3}, {7, 4}, {1, 1}, {16, 9}}) {
        const Bytes rgb = pattern(w, h);
        const std::string colour = dir.path("c.eps"), grey = dir.path("g.eps");
        ASSERT_EQ(writeEps(colour, rgb, {w, h}, COLORMODE_RGB), 0);
        ASSERT_EQ(writeEps(grey, rgb, {w, h}, COLORMODE_GREYSCALE), 0);
        Bytes painted;
        ASSERT_TRUE(ghostscriptPixels(colour, w, h, painted)) << w << "x" << h;
        EXPECT_EQ(painted, planarToInterleaved(rgb, w, h)) << w << "x" << h;
        ASSERT_TRUE(ghostscriptPixels(grey, w, h, painted)) << w << "x" << h;
        Bytes expected;
        const Bytes inter = planarToInterleaved(rgb, w, h);
        for (size_t i = 0; i < inter.size(); i += 3) {
            const auto v = uint8_t(0.11 * inter[i + 2] + 0.59 * inter[i + 1] + 0.30 * inter[i] + 0.5);
            expected.insert(expected.end(), {v, v, v});
        }
        EXPECT_EQ(painted, expected) << w << "x" << h;
    }
}

TEST(PostScriptWriter, TheDispatchWritesMapsThroughTrueColour) {
    TempDir dir;
    const std::string path = dir.path("x.eps");
    const unsigned char map[2] = {1, 0}, red[2] = {0x11, 0x22}, green[2] = {0x33, 0x44}, blue[2] = {0x55, 0x66};
    ImageSize size{2, 1};
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_POSTSCRIPT, COLORMODE_RGB, &size, map, red, green,
                                         blue, 2, 0),
              0);
    // Index 1 comes first, so the row is 22 11, 44 33, 66 55: both reds, both greens, both blues.
    EXPECT_NE(text(path).find("colorimage\r\n221144336655\r\n"), std::string::npos);
    unsigned char *rgb = nullptr;
    // The library has no PostScript reader, so the file it has just written is refused and the
    // pointer stays null.
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(rgb, nullptr);
}

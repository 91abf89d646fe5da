// The tool's geometry as ImageMagick users write it: --size gives the size ImageMagick's -resize
// makes, --rotate turns as its -rotate does, and the filter follows the direction of a resize.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/picture_support.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_process.h"

using namespace vek::test;

namespace {

// Callers give each argument as it is, even one like 20x20>, while the command strings handed to
// run need shellQuote. The exit status is returned, and the tool's output goes to text when one is
// passed.
int tool(const std::vector<std::string> &args, std::string *text = nullptr) { return runTool(ToolLaunch(args), text); }

// A true-colour BMP of smooth colour ramps, so that resamplers of different kinds come close.
void writeRamps(const std::string &path, int width, int height) {
    // Red climbs with x, green climbs with y and blue falls along both, so a turn or a mirrored
    // axis changes the samples.
    const PicturePtr p = makePicture(width, height, VEK_LAYOUT_RGB, [&](int x, int y, int c) {
        // Every value fits a byte without clamping, because x stays below width and y below
        // height. At the last pixel of 101x77, red is 255 * 100 / 101 = 252 and blue is 255 - 127
        // * 176 / 178 = 130.
        return c == 0 ? 255 * x / width : c == 1 ? 255 * y / height : 255 - 127 * (x + y) / (width + height);
    });
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(vekPicture_write(p.get(), path.c_str(), nullptr), 0);
}

// A file that can't be read is recorded as a failure and gives 0x0, so a caller can compare sizes
// without a null check. ASSERT would not compile here, as it needs a void function.
ImageSize sizeOf(const std::string &path) {
    const PictureRead read = readPicture(path);
    EXPECT_EQ(read.status, 0) << path;
    return read.picture ? ImageSize{read.picture->width, read.picture->height} : ImageSize{0, 0};
}

// The mean difference of two pictures' samples, in levels; -1 when their sizes differ.
double meanDifference(const VekPicture &a, const VekPicture &b) {
    // Only the number of samples is compared, and 45x31 has as many as 31x45. Callers therefore
    // check width and height first.
    const Bytes x = pictureRows(a), y = pictureRows(b);
    if (x.size() != y.size() || x.empty()) return -1;
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) sum += std::abs(int(x[i]) - int(y[i]));
    return sum / double(x.size());
}

}  // namespace

TEST(ToolGeometry, SizesAreTheOnesImageMagicksResizeMakes) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    // The suffixes change the rule: ! takes the size exactly, > only reduces, < only enlarges, ^
    // fills the box instead of fitting inside it, and @ limits the pixel count. For 101x77, which
    // is 7777 pixels, 1000@ reduces, 10000@ enlarges and 100000@> changes nothing.
    const char *geometries[] = {"600x300", "600x300!", "20x20>", "200x200>", "20x20<", "200x200<", "20x20^", "7x7^",
                                "200x100^", "30x", "x7", "100", "50%", "33%", "12.5%", "150%", "50%x25%", "x50%",
                                "1000@", "@77", "10000@", "100@>", "100000@>", "37x11", "1x1", "1000x1", "200x20!>",
                                "200x20!<", "20x10^<", "200x100^>", "9x9", "101x77"};
    // The shapes differ so that different sides set the scale. With 37x11, the height limits
    // 101x77 (11/77 is less than 37/101), but the width limits 33x7 (37/33 is less than 11/7).
    for (const ImageSize input : {ImageSize{101, 77}, ImageSize{77, 101}, ImageSize{33, 7}}) {
        const std::string in = dir.path("in.bmp"), out = dir.path("out.bmp");
        writeRamps(in, input.x, input.y);
        for (const char *geometry : geometries) {
            SCOPED_TRACE(std::to_string(input.x) + "x" + std::to_string(input.y) + " -resize " + geometry);
            std::string theirs, text;
            // The info: output prints the size and writes no picture, and the format has no line
            // break, so the text can be compared whole. Quoting the geometry keeps the shell from
            // taking > and < as redirections.
            ASSERT_EQ(run("convert " + shellQuote(in) + " -resize " + shellQuote(geometry) + " -format %wx%h info:", &theirs), 0);
            ASSERT_EQ(tool({"convert", in, out, "--size", geometry}, &text), 0) << text;
            const ImageSize ours = sizeOf(out);
            EXPECT_EQ(std::to_string(ours.x) + "x" + std::to_string(ours.y), theirs);
        }
    }
}

TEST(ToolGeometry, TurnsAreImageMagicksClockwiseOnes) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string in = dir.path("in.bmp"), ours = dir.path("ours.bmp"), theirs = dir.path("theirs.bmp");
    writeRamps(in, 45, 31);
    struct Case {
        const char *degrees;
        double most;  // mean difference in levels
    };
    // Quarter turns exactly; other angles on the same canvas, near enough.
    const Case cases[] = {{"90", 0}, {"180", 0}, {"270", 0}, {"-90", 0}, {"450", 0}, {"30", 2}, {"-30", 2}, {"45", 2}};
    // 450 is a full turn and 90 more, so it must match a quarter turn exactly. Slanted angles
    // resample, and there a mean difference of 2 levels is allowed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        std::string text;
        // White matches the tool's own default for the corners. TrueColor with BMP3 keeps
        // ImageMagick from choosing a palette, so both files hold plain RGB samples.
        ASSERT_EQ(run("convert " + shellQuote(in) + " -background white -rotate " + c.degrees + " -type TrueColor BMP3:" +
                      shellQuote(theirs)),
                  0);
        ASSERT_EQ(tool({"convert", in, ours, "--rotate", c.degrees}, &text), 0) << text;
        const PictureRead a = readPicture(ours), b = readPicture(theirs);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        // Sizes come before pixels because meanDifference answers -1 for unequal sample counts,
        // and -1 would pass the upper limit below.
        ASSERT_EQ(a.picture->width, b.picture->width);
        ASSERT_EQ(a.picture->height, b.picture->height);
        if (c.most == 0) expectSamePixels(*b.picture, *a.picture);
        EXPECT_LE(meanDifference(*a.picture, *b.picture), c.most);
    }
}

TEST(ToolGeometry, TheCornersOfATurnTakeTheBackground) {
    TempDir dir;
    const std::string in = dir.path("in.bmp"), out = dir.path("out.bmp");
    writeRamps(in, 20, 10);
    struct Case {
        std::vector<std::string> options;
        Bytes corner;
    };
    // The first case names no colour and expects white. In the short form each digit is doubled,
    // so #F00 means FF, 00, 00.
    const Case cases[] = {{{}, {255, 255, 255}}, {{"--background", "black"}, {0, 0, 0}},
                          {{"--background", "#102030"}, {0x10, 0x20, 0x30}}, {{"--background", "#F00"}, {255, 0, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[1]);
        // At 45 degrees the 20x10 picture needs a canvas of about 21x21, and its nearest edge
        // passes some 5 pixels from the top left corner. The filter therefore can't blend picture
        // colour into the pixel tested.
        std::vector<std::string> args = {"convert", in, out, "--rotate", "45"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string text;
        ASSERT_EQ(tool(args, &text), 0) << text;
        const PictureRead read = readPicture(out);
        ASSERT_EQ(read.status, 0);
        // The layout must be known before the first three bytes can be read as red, green and
        // blue.
        ASSERT_EQ(read.picture->layout, VEK_LAYOUT_RGB);
        EXPECT_EQ(Bytes(read.picture->pixels, read.picture->pixels + 3), c.corner);
    }
}

TEST(ToolGeometry, ReductionsTakeLanczosAndEnlargementsMitchellUnlessAFilterIsNamed) {
    TempDir dir;
    const std::string in = dir.path("in.bmp");
    // Fine detail, so that the filters differ.
    const PicturePtr p = makePicture(40, 30, VEK_LAYOUT_RGB, [](int x, int y, int c) { return (x * 37 + y * 91 + c * 50) % 256; });
    ASSERT_EQ(vekPicture_write(p.get(), in.c_str(), nullptr), 0);
    // An empty filter leaves --filter out, so the tool chooses. Calls with the same filter
    // overwrite one file, which is harmless because the rows are read back before returning.
    auto resized = [&](const std::string &size, const std::string &filter) {
        const std::string out = dir.path("out-" + filter + ".bmp");
        std::vector<std::string> args = {"convert", in, out, "--size", size};
        if (!filter.empty()) args.insert(args.end(), {"--filter", filter});
        std::string text;
        EXPECT_EQ(tool(args, &text), 0) << text;
        const PictureRead read = readPicture(out);
        return read.picture ? pictureRows(*read.picture) : Bytes();
    };
    // Only the width is given and the height follows: 40x30 becomes 15x11 (from 11.25) or 97x73
    // (from 72.75).
    const Bytes reduced = resized("15x", ""), enlarged = resized("97x", "");
    EXPECT_EQ(reduced, resized("15x", "lanczos3"));
    // The unequal checks are needed too: if --filter were ignored, the equal ones would still
    // pass.
    EXPECT_NE(reduced, resized("15x", "box"));
    EXPECT_EQ(enlarged, resized("97x", "mitchell"));
    EXPECT_NE(enlarged, resized("97x", "linear"));
    // ImageMagick's names stand for the same filters.
    EXPECT_EQ(resized("15x", "Lanczos"), reduced);
    EXPECT_EQ(resized("97x", "triangle"), resized("97x", "linear"));

    // Box and linear are the tool's resampler of before, byte for byte: the plug-in read at a
    // requested size.
    for (const ImageSize size : {ImageSize{15, 11}, ImageSize{97, 73}}) {
        SCOPED_TRACE(size.x);
        unsigned char *planar = nullptr;
        ImageSize got{};
        ASSERT_EQ(imageRUX_readFileToRGB(&planar, &got, in.c_str(), -1, &size, 0), 0);
        const size_t w = size_t(size.x);
        Bytes interleaved(3 * w * size_t(size.y));
        // The plug-in gives each row as all its reds, then greens, then blues, while pictureRows
        // has them pixel by pixel. With w = 15, the green of x = 2, y = 1 moves from 45 + 15 + 2 =
        // 62 to (15 + 2) * 3 + 1 = 52.
        for (size_t y = 0; y < size_t(size.y); ++y)
            for (size_t x = 0; x < w; ++x)
                for (size_t c = 0; c < 3; ++c) interleaved[(y * w + x) * 3 + c] = planar[y * 3 * w + c * w + x];
        ruxSystem_vekFree(planar);
        EXPECT_EQ(resized(std::to_string(size.x) + "x" + std::to_string(size.y) + "!", "box"), interleaved);
    }
}

TEST(ToolGeometry, VerboseTellsWhereASizeKeepsTheAspectAndWhichWayATurnGoes) {
    TempDir dir;
    const std::string in = dir.path("in.bmp"), out = dir.path("out.bmp");
    writeRamps(in, 40, 30);
    struct Case {
        std::vector<std::string> options;
        std::string says;
    };
    // The input is 40x30. For 600x300 the smaller scale is 300/30 = 10, giving 400x300, and for
    // 20x20 it is 20/40, giving 20x15. A half turn is the same either way, so 180 has nothing to
    // tell.
    const Case cases[] = {
        {{"--size", "600x300"}, in + ": --size 600x300 fits inside keeping the aspect: 400x300 (600x300! is that size exactly)\n"},
        {{"--size", "20x20"}, in + ": --size 20x20 fits inside keeping the aspect: 20x15 (20x20! is that size exactly)\n"},
        {{"--size", "80x60"}, ""},  // the aspect kept gives the size asked for
        {{"--size", "600x300!"}, ""},
        {{"--size", "600x300>"}, ""},
        {{"--size", "50%"}, ""},
        {{"--rotate", "90"}, in + ": --rotate turns clockwise (the counter-clockwise turn is --rotate -90)\n"},
        {{"--rotate", "-90"}, in + ": --rotate turns clockwise (the counter-clockwise turn is --rotate 90)\n"},
        {{"--rotate", "270"}, in + ": --rotate turns clockwise (the counter-clockwise turn is --rotate -270)\n"},
        {{"--rotate", "180"}, ""},
        {{"--rotate", "30"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"convert", in, out, "-v"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string text;
        ASSERT_EQ(tool(args, &text), 0) << text;
        EXPECT_EQ(text, c.says);
        // The same list serves all three runs: -v sits at index 3, ahead of the options, is taken
        // out here and goes back to that place for thumbnail.
        args.erase(args.begin() + 3);  // without -v, nothing
        ASSERT_EQ(tool(args, &text), 0);
        EXPECT_EQ(text, "");
        args[0] = "thumbnail";  // a command that never had the old meanings
        args.insert(args.begin() + 3, "-v");
        ASSERT_EQ(tool(args, &text), 0);
        EXPECT_EQ(text, "");
    }
}

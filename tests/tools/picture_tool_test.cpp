// `vekimage convert` on the picture API, as the users who tried it expected: a picture keeps its
// layout where the output type holds it (checked with the peers that made and read the files),
// the content decides the type before the name, NAME[N] chooses a page, compressions go by name,
// and the quality, dithering, background and metadata options reach the writers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture_support.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_process.h"

using namespace vek::test;

namespace {

// Puts pictures on disk, runs the tool on them as a separate process with a list of arguments, and
// judges the result by reading the output back through the library, by matching the tool's
// messages, or by asking programs such as tiffinfo and ImageMagick. Each test works in its own
// temporary directory and shares no state with the others, so their order does not matter. Within
// a test the order does matter: inputs must be written before the tool starts, and outputs are
// examined after its exit status has been checked.
int tool(const std::vector<std::string> &args, std::string *text = nullptr) { return runTool(ToolLaunch(args), text); }

std::string sq(const std::string &s) { return shellQuote(s); }

// ASSERT_EQ needs a function that returns void, which is why this one hands nothing back. A failed
// write ends this helper but not the test that called it.
void writePicture(const VekPicture &p, const std::string &path) {
    ASSERT_EQ(vekPicture_write(&p, path.c_str(), nullptr), 0) << path;
}

// Ownership moves out of the read result to the caller. In an expression such as
// read(path)->layout the picture lives until the end of the full expression, so a test that keeps
// a pointer into the pixels must first store the picture in a variable.
PicturePtr read(const std::string &path) {
    PictureRead r = readPicture(path);
    EXPECT_EQ(r.status, 0) << path;
    return std::move(r.picture);
}

// A photo-like picture from ImageMagick, as a PPM.
std::string peerPhoto(const TempDir &dir, const std::string &size) {
    // The size is part of the name, so photos of different sizes can lie in one directory. The
    // fixed seed makes the fractal repeatable.
    const std::string path = dir.path("photo-" + size + ".ppm");
    EXPECT_EQ(run("convert -size " + size + " plasma:fractal -seed 3 " + sq(path) + " 2>/dev/null"), 0);
    return path;
}

// What tiffinfo says of a file.
std::string tiffTags(const std::string &path) {
    std::string tags;
    EXPECT_EQ(run("tiffinfo " + sq(path) + " 2>&1", &tags), 0);
    return tags;
}

}  // namespace

TEST(ToolLayouts, AJpegSavedAsBmpIsTheJpegAsImageMagickDecodesIt) {
    VEK_REQUIRE_PEER("compare");
    TempDir dir;
    const std::string jpeg = dir.path("photo.jpg"), bmp = dir.path("photo.bmp");
    ASSERT_EQ(run("convert " + sq(peerPhoto(dir, "96x64")) + " -quality 85 " + sq(jpeg)), 0);
    std::string text;
    ASSERT_EQ(tool({"convert", jpeg, bmp}, &text), 0) << text;
    std::string differing;
    // The AE metric counts the pixels that differ, and compare prints it on the error stream,
    // hence the redirection. The null: output throws the difference image away. Exactly "0" means
    // that both decoders agree on each of the 96 x 64 pixels.
    EXPECT_EQ(run("compare -metric AE " + sq(jpeg) + " " + sq(bmp) + " null: 2>&1", &differing), 0);
    EXPECT_EQ(differing, "0");
    EXPECT_EQ(read(bmp)->layout, VEK_LAYOUT_RGB);
}

TEST(ToolLayouts, AGroup4PageStaysOneBitGroup4InOneStripNoBiggerThanLibvipsMakesIt) {
    VEK_REQUIRE_PEER("vips");
    VEK_REQUIRE_PEER("tiffinfo");
    TempDir dir;
    // A drawing page: lines, circles and text at 200 dpi.
    const std::string page = dir.path("page.tif"), ours = dir.path("ours.tif"), theirs = dir.path("vips.tif");
    ASSERT_EQ(run("convert -size 1700x2200 xc:white -fill none -stroke black -strokewidth 3 -draw 'circle 850,1100 850,300' "
                  "-draw 'line 100,100 1600,2100' -draw 'rectangle 200,1800 1500,2000' -stroke none -fill black "
                  "-pointsize 60 -draw \"text 300,400 'vekimage 0123456789'\" -monochrome -compress group4 " +
                  sq(page)),
              0);
    // The peer gets the same page, the same coding and the same depth, so the two file sizes can
    // be compared fairly.
    ASSERT_EQ(run("vips tiffsave " + sq(page) + " " + sq(theirs) + " --compression ccittfax4 --bitdepth 1"), 0);
    std::string text;
    ASSERT_EQ(tool({"convert", page, ours}, &text), 0) << text;
    const std::string tags = tiffTags(ours);
    EXPECT_NE(tags.find("Bits/Sample: 1\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Compression Scheme: CCITT Group 4"), std::string::npos) << tags;
    // The page is 2200 rows high, so 2200 rows per strip means a single strip. More strips would
    // cost bytes, since Group 4 starts afresh from a white reference line in each one.
    EXPECT_NE(tags.find("Rows/Strip: 2200\n"), std::string::npos) << tags;
    // Five per cent of slack allows for differences in tags and file structure, but not for a
    // weaker coding.
    EXPECT_LE(double(readFile(ours).size()), 1.05 * double(readFile(theirs).size()));
    expectSamePixels(*read(page), *read(ours));
}

TEST(ToolLayouts, EachPictureIsWrittenInItsOwnLayoutWhereTheTypeHoldsIt) {
    TempDir dir;
    struct Case {
        const char *name;
        int layout;      // the picture's
        const char *to;  // the output's name
        int written;     // the layout read back
    };
    // Several rows share an input name; the input is written anew for each row, from the layout
    // given beside it. The output's extension selects the type.
    const Case cases[] = {
        {"grey.tif", VEK_LAYOUT_GREY, "grey-out.tif", VEK_LAYOUT_GREY},
        {"grey.tif", VEK_LAYOUT_GREY, "grey-out.jpg", VEK_LAYOUT_GREY},
        {"grey.tif", VEK_LAYOUT_GREY, "grey-out.bmp", VEK_LAYOUT_GREY},
        {"bilevel.tif", VEK_LAYOUT_BILEVEL, "bilevel-out.tif", VEK_LAYOUT_BILEVEL},
        {"bilevel.tif", VEK_LAYOUT_BILEVEL, "bilevel-out.bmp", VEK_LAYOUT_BILEVEL},
        {"bilevel.tif", VEK_LAYOUT_BILEVEL, "bilevel-out.pcx", VEK_LAYOUT_BILEVEL},
        {"indexed.gif", VEK_LAYOUT_INDEXED, "indexed-out.pcx", VEK_LAYOUT_INDEXED},
        {"indexed.gif", VEK_LAYOUT_INDEXED, "indexed-out.tif", VEK_LAYOUT_INDEXED},
        {"indexed.gif", VEK_LAYOUT_INDEXED, "indexed-out.bmp", VEK_LAYOUT_INDEXED},
        {"rgb.bmp", VEK_LAYOUT_RGB, "rgb-out.tif", VEK_LAYOUT_RGB},
        {"rgb.tif", VEK_LAYOUT_RGB, "rgb-out.bmp", VEK_LAYOUT_RGB},
        {"rgba.tif", VEK_LAYOUT_RGBA, "rgba-out.tif", VEK_LAYOUT_RGBA},
        {"rgba.tif", VEK_LAYOUT_RGBA, "rgba-out.bmp", VEK_LAYOUT_RGBA},
        {"greyalpha.tif", VEK_LAYOUT_GREY_ALPHA, "greyalpha-out.tif", VEK_LAYOUT_GREY_ALPHA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + c.to);
        // A width of 21 is no multiple of 8, so row ends are tested too: at one bit a row takes 3
        // bytes with only 5 pixels in the last, and at 24 bits it takes 63 bytes, which BMP pads
        // to 64.
        const PicturePtr picture = testPicture(c.layout, 21, 9);
        writePicture(*picture, dir.path(c.name));
        std::string text;
        ASSERT_EQ(tool({"convert", dir.path(c.name), dir.path(c.to)}, &text), 0) << text;
        const PicturePtr back = read(dir.path(c.to));
        ASSERT_EQ(back->layout, c.written);
        // Exactly its colours (a palette file may hold more entries than the picture uses).
        if (std::string(c.to).find(".jpg") == std::string::npos) {
            // Comparing expanded RGBA rows makes palette order and row padding irrelevant. JPEG is
            // left out because its coding is lossy, so only its layout is checked.
            EXPECT_EQ(rgbaRows(*back), rgbaRows(*picture));
        }
    }
}

TEST(ToolLayouts, AGreyJpegStaysOneChannelForImageMagick) {
    VEK_REQUIRE_PEER("identify");
    TempDir dir;
    const std::string grey = dir.path("grey.jpg"), out = dir.path("out.jpg");
    ASSERT_EQ(run("convert " + sq(peerPhoto(dir, "40x30")) + " -colorspace gray " + sq(grey)), 0);
    std::string text, channels;
    ASSERT_EQ(tool({"convert", grey, out, "--quality", "90"}, &text), 0) << text;
    ASSERT_EQ(run("identify -format %[channels] " + sq(out), &channels), 0);
    // The format string ends without a newline, so the output can be compared whole. A grey
    // picture written as three channels would be reported as an RGB kind instead.
    EXPECT_EQ(channels, "gray");
}

TEST(ToolLayouts, AlphaIsKeptExactlyAndLaidOnTheBackgroundWhereTheTypeHasNone) {
    TempDir dir;
    // (34, 62, 146) at alpha 128 everywhere: on white (144, 158, 200), on black (17, 31, 73).
    const PicturePtr picture = makePicture(16, 16, VEK_LAYOUT_RGBA, [](int, int, int c) {
        return c == 0 ? 34 : c == 1 ? 62 : c == 2 ? 146 : 128;
    });
    const std::string in = dir.path("alpha.tif");
    writePicture(*picture, in);
    std::string text;
    ASSERT_EQ(tool({"convert", in, dir.path("same.tif")}, &text), 0) << text;
    expectSamePixels(*picture, *read(dir.path("same.tif")));
    struct Case {
        std::vector<std::string> options;
        int r, g, b;
    };
    // Each channel is colour * 128/255 + background * 127/255. For red, 34 gives about 17, plus
    // 127 from white makes 144, while black adds nothing and leaves 17. The case without options
    // shows that white is the default background.
    const Case cases[] = {{{}, 144, 158, 200}, {{"--background", "black"}, 17, 31, 73}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.r);
        std::vector<std::string> args = {"convert", in, dir.path("flat.jpg"), "--quality", "95"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(tool(args, &text), 0) << text;
        const PicturePtr flat = read(dir.path("flat.jpg"));
        ASSERT_EQ(flat->layout, VEK_LAYOUT_RGB);
        // This points at pixel (8, 8), with three bytes to a pixel and the stride to step over
        // rows. The picture has one colour throughout, so a single pixel can stand for it; the
        // tolerance of 2 covers JPEG rounding.
        const unsigned char *p = flat->pixels + 8 * size_t(flat->stride) + 8 * 3;
        EXPECT_NEAR(p[0], c.r, 2);
        EXPECT_NEAR(p[1], c.g, 2);
        EXPECT_NEAR(p[2], c.b, 2);
    }
}

TEST(ToolLayouts, VerboseSaysWhenTheTypeHasNotThePicturesLayout) {
    TempDir dir;
    writePicture(*testPicture(VEK_LAYOUT_RGB), dir.path("rgb.bmp"));
    writePicture(*testPicture(VEK_LAYOUT_GREY), dir.path("grey.bmp"));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The first two cases lose the layout and must say so. The others expect no output at all, for
    // three different reasons: -v was not given, JPEG can hold grey, or the user chose the mode
    // himself.
    const Case cases[] = {
        {{"convert", dir.path("rgb.bmp"), dir.path("a.gif"), "-v"},
         dir.path("a.gif") + ": GIF files hold no true colour pictures; written as indexed\n"},
        {{"convert", dir.path("rgb.bmp"), dir.path("a.cit"), "-v"},
         dir.path("a.cit") + ": Intergraph CIT files hold no true colour pictures; written as monochrome\n"},
        {{"convert", dir.path("rgb.bmp"), dir.path("a.gif")}, ""},
        {{"convert", dir.path("grey.bmp"), dir.path("a.jpg"), "-v"}, ""},
        {{"convert", dir.path("rgb.bmp"), dir.path("b.gif"), "-v", "--mode", "256"}, ""},  // asked for
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[2]);
        std::string text;
        ASSERT_EQ(tool(c.args, &text), 0) << text;
        // The whole text is compared, so a further message under -v would fail the test as well.
        EXPECT_EQ(text, c.says);
    }
}

TEST(ToolInputs, FilesAreReadByTheirContentBeforeTheirName) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string photo = peerPhoto(dir, "30x20");
    ASSERT_EQ(run("convert " + sq(photo) + " " + sq(dir.path("real.jpg"))), 0);
    ASSERT_EQ(run("convert " + sq(photo) + " -colors 50 " + sq(dir.path("real.gif"))), 0);
    // The bytes are copied unchanged under a name that claims another type: JPEG data as .tif and
    // GIF data as .bmp.
    writeFile(dir.path("photo.tif"), readFile(dir.path("real.jpg")));
    writeFile(dir.path("drawing.bmp"), readFile(dir.path("real.gif")));
    for (const char *name : {"photo.tif", "drawing.bmp"}) {
        SCOPED_TRACE(name);
        std::string text;
        ASSERT_EQ(tool({"convert", dir.path(name), dir.path("out.bmp"), "--mode", "rgb"}, &text), 0) << text;
        // The reference comes from the same bytes under their proper name. Both runs ask for rgb,
        // so the outputs have one layout and can differ only if the input was read differently.
        ASSERT_EQ(tool({"convert", dir.path(name[0] == 'p' ? "real.jpg" : "real.gif"), dir.path("ref.bmp"), "--mode", "rgb"},
                       &text),
                  0)
            << text;
        expectSamePixels(*read(dir.path("ref.bmp")), *read(dir.path("out.bmp")));
        ASSERT_EQ(tool({"info", dir.path(name)}, &text), 0);
        EXPECT_NE(text.find(name[0] == 'p' ? "JPEG (JFIF) (type 18, by content)" : "GIF (type 7, by content)"),
                  std::string::npos)
            << text;
    }
}

TEST(ToolInputs, APageIsChosenByItsNumberInBrackets) {
    VEK_REQUIRE_PEER("tiffcp");
    TempDir dir;
    // The three sizes differ, so a wrongly chosen page shows up in its dimensions before its
    // pixels are looked at.
    const ImageSize sizes[] = {{20, 10}, {30, 12}, {8, 8}};
    std::string pages;
    for (int i = 0; i < 3; ++i) {
        const std::string page = dir.path("p" + std::to_string(i) + ".tif");
        writePicture(*testPicture(VEK_LAYOUT_RGB, sizes[i].x, sizes[i].y), page);
        // Each name brings its own leading space, which is why the command below has none after
        // tiffcp.
        pages += " " + sq(page);
    }
    const std::string multi = dir.path("multi.tif");
    ASSERT_EQ(run("tiffcp" + pages + " " + sq(multi)), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::string text;
        const std::string out = dir.path("page.bmp");
        ASSERT_EQ(tool({"convert", multi + "[" + std::to_string(i) + "]", out}, &text), 0) << text;
        expectSamePixels(*read(dir.path("p" + std::to_string(i) + ".tif")), *read(out));
    }
    std::string text;
    // With three pages the valid numbers are 0 to 2, so 3 is the first one past the end. The
    // failure must also leave no output file behind.
    EXPECT_EQ(tool({"convert", multi + "[3]", dir.path("none.bmp")}, &text), 1);
    EXPECT_EQ(text, multi + "[3]: there is no frame or page 3: the file holds 3 (numbered from 0)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("none.bmp")));
    // From standard input (after --, as it begins like an option), and in info.
    ToolLaunch piped({"info", "--", "-[2]"});
    // The multi-page file is fed to the process as standard input, and "-[2]" asks for its last
    // page, the 8 x 8 one.
    piped.input = multi;
    ASSERT_EQ(runTool(piped, &text), 0) << text;
    // Searching backwards from position 0 can match only there, so this tests how the text begins
    // and leaves the rest of the line open.
    EXPECT_EQ(text.rfind("standard input[2]: TIFF (type 3, by content), 3 pages (number 2 is read), 8 x 8, ", 0), 0u)
        << text;
    // A file of that very name is taken whole.
    writeFile(dir.path("odd[1]"), readFile(dir.path("p2.tif")));
    // No file called "odd" exists here, so the conversion can succeed only if the brackets are
    // taken as part of the name. The file is a copy of page 2, hence the width of 8 below.
    ASSERT_EQ(tool({"convert", dir.path("odd[1]"), dir.path("odd.bmp")}, &text), 0) << text;
    EXPECT_EQ(read(dir.path("odd.bmp"))->width, 8);
}

TEST(ToolOutputs, CompressionsGoByNameAndTheInputsOwnIsKept) {
    VEK_REQUIRE_PEER("tiffinfo");
    TempDir dir;
    const std::string in = dir.path("in.bmp");
    writePicture(*testPicture(VEK_LAYOUT_RGB, 64, 48), in);
    struct Case {
        std::vector<std::string> options;
        const char *scheme;
    };
    // The table also covers the looser spellings: capitals, zip as another word for deflate,
    // --compression for --compress, and the option with no name after it, which means LZW.
    const Case cases[] = {
        {{"--compress", "none"}, "None"},           {{"--compress", "lzw"}, "LZW"},
        {{"--compress", "LZW"}, "LZW"},             {{"--compress", "deflate"}, "AdobeDeflate"},
        {{"--compress", "zip"}, "AdobeDeflate"},    {{"--compress", "packbits"}, "PackBits"},
        {{"--compression", "jpeg"}, "JPEG"},        {{"--compress", "group4"}, "CCITT Group 4"},
        {{"--compress", "fax"}, "CCITT Group 3"},   {{"--compress"}, "LZW"},
        {{"--compress", "lzw", "--mode", "grey"}, "LZW"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scheme);
        const std::string out = dir.path("out.tif");
        std::vector<std::string> args = {"convert", in, out};
        // The options go last, so in the bare --compress case nothing follows that could be taken
        // for a name.
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string text;
        ASSERT_EQ(tool(args, &text), 0) << text;
        const std::string tags = tiffTags(out);
        // The newline closes the match, so a scheme whose name merely starts with the expected
        // text does not pass.
        EXPECT_NE(tags.find(std::string("Compression Scheme: ") + c.scheme + "\n"), std::string::npos) << tags;
        // Group 3 and 4 write the picture in black and white.
        if (c.scheme[0] == 'C') {
            EXPECT_EQ(read(out)->layout, VEK_LAYOUT_BILEVEL);
        }
        // A file of lossless coding keeps it when converted again without a choice; JPEG does not.
        ASSERT_EQ(tool({"convert", out, dir.path("again.tif")}, &text), 0) << text;
        const bool lossy = std::string(c.scheme) == "JPEG";
        // The second run names no compression. An LZW file therefore stays LZW, while the JPEG one
        // comes out as None and is not coded with loss a second time.
        EXPECT_NE(tiffTags(dir.path("again.tif")).find(std::string("Compression Scheme: ") + (lossy ? "None" : c.scheme)),
                  std::string::npos);
    }
    // Plain --compress, a name after it and an input after it.
    std::string text;
    // Here a path follows --compress directly. As it is no compression name it has to be taken as
    // the input, and the option falls back to LZW.
    ASSERT_EQ(tool({"convert", "--compress", in, dir.path("flag.tif")}, &text), 0) << text;
    EXPECT_NE(tiffTags(dir.path("flag.tif")).find("Compression Scheme: LZW"), std::string::npos);
}

TEST(ToolOutputs, APhotoInLzwIsAsSmallAsImageMagicksWithThePredictor) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("tiffinfo");
    TempDir dir;
    const std::string photo = dir.path("photo.ppm"), ours = dir.path("ours.tif"), theirs = dir.path("theirs.tif");
    // The blur makes neighbouring pixels similar, so their differences are small and repeat often,
    // which is where the predictor helps LZW.
    ASSERT_EQ(run("convert -seed 5 -size 400x300 plasma:fractal -blur 0x1 -depth 8 " + sq(photo) + " 2>/dev/null"), 0);
    // Predictor 2 is horizontal differencing. The peer is told to use it so that both files are
    // coded in the same way.
    ASSERT_EQ(run("convert " + sq(photo) + " -compress lzw -define tiff:predictor=2 " + sq(theirs)), 0);
    std::string text;
    ASSERT_EQ(tool({"convert", photo, ours, "--compress", "lzw"}, &text), 0) << text;
    EXPECT_NE(tiffTags(ours).find("Predictor: horizontal differencing"), std::string::npos);
    EXPECT_LE(double(readFile(ours).size()), 1.05 * double(readFile(theirs).size()));
}

TEST(ToolOutputs, QualityRunsToOneHundredOnLossyCodings) {
    TempDir dir;
    const std::string in = dir.path("in.bmp");
    // Steps of 37 across and 91 down, wrapped at 256, give strong detail: in row 0 the first
    // channel runs 0, 37, 74 and falls from 222 to 3 between x = 6 and x = 7. A flat picture would
    // hardly change in size with the quality.
    const PicturePtr p = makePicture(48, 32, VEK_LAYOUT_RGB, [](int x, int y, int c) { return (x * 37 + y * 91 + c * 50) % 256; });
    writePicture(*p, in);
    auto size = [&](const std::string &out, const std::vector<std::string> &options) {
        std::vector<std::string> args = {"convert", in, dir.path(out)};
        args.insert(args.end(), options.begin(), options.end());
        std::string text;
        EXPECT_EQ(tool(args, &text), 0) << text;
        return readFile(dir.path(out)).size();
    };
    // Each call writes a file of its own, so it does not matter which argument the compiler
    // evaluates first.
    EXPECT_LT(size("90.jpg", {"--quality", "90"}), size("100.jpg", {"--quality", "100"}));
    EXPECT_LT(size("20.tif", {"--compress", "jpeg", "--quality", "20"}), size("95.tif", {"--compress", "jpeg", "--quality", "95"}));
}

TEST(ToolOutputs, ReductionsToBlackAndWhiteAreDitheredUnlessTurnedOff) {
    TempDir dir;
    const std::string in = dir.path("ramp.bmp");
    // A grey ramp across: 0 at the left, 252 at the right.
    writePicture(*makePicture(64, 16, VEK_LAYOUT_GREY, [](int x, int, int) { return x * 4; }), in);
    std::string text;
    ASSERT_EQ(tool({"convert", in, dir.path("hard.tif"), "--mode", "mono", "--no-dither"}, &text), 0) << text;
    ASSERT_EQ(tool({"convert", in, dir.path("soft.tif"), "--mode", "mono"}, &text), 0) << text;
    const PicturePtr hard = read(dir.path("hard.tif")), soft = read(dir.path("soft.tif"));
    // Pixels are packed eight to a byte with the leftmost in the highest bit, and a set bit is
    // white. For x = 10 that is byte 1 of the row, shifted right by 5.
    auto white = [](const VekPicture &p, int x, int y) { return (p.pixels[size_t(y) * size_t(p.stride) + size_t(x) / 8] >> (7 - x % 8)) & 1; };
    int mixedColumns = 0;
    for (int x = 0; x < 64; ++x) {
        int whites = 0;
        for (int y = 0; y < 16; ++y) {
            // Without dithering the cut lies at 128, so columns 0 to 31 are black and 32 to 63
            // white, in every row.
            EXPECT_EQ(white(*hard, x, y), x * 4 >= 128 ? 1 : 0) << x;
            whites += white(*soft, x, y);
        }
        // A column counts as mixed when it has both black and white among its 16 rows. The input
        // is constant down each column, so a plain threshold would give no mixed columns at all.
        mixedColumns += whites > 0 && whites < 16;
    }
    // More than half of the 64 columns must be mixed. The dark and light ends of the ramp may stay
    // solid, so not all of them are required.
    EXPECT_GT(mixedColumns, 32);
}

TEST(ToolOutputs, StripLeavesTheMetadataOut) {
    TempDir dir;
    PicturePtr p = testPicture(VEK_LAYOUT_RGB, 12, 8);
    // Resolution and comment are both set, so the stripped file can be checked for each of them
    // separately.
    p->xResolution = p->yResolution = 300;
    p->resolutionUnit = VEK_UNIT_INCH;
    ASSERT_EQ(vekPicture_setComment(p.get(), "scanned"), 0);
    const std::string in = dir.path("in.tif");
    writePicture(*p, in);
    std::string text;
    ASSERT_EQ(tool({"convert", in, dir.path("kept.tif")}, &text), 0) << text;
    ASSERT_EQ(tool({"convert", in, dir.path("bare.tif"), "--strip"}, &text), 0) << text;
    const PicturePtr kept = read(dir.path("kept.tif")), bare = read(dir.path("bare.tif"));
    EXPECT_EQ(kept->xResolution, 300);
    ASSERT_NE(kept->comment, nullptr);
    EXPECT_STREQ(kept->comment, "scanned");
    // Zero is how a picture without a resolution reads back, and a null comment means that none
    // was stored.
    EXPECT_EQ(bare->xResolution, 0);
    EXPECT_EQ(bare->comment, nullptr);
    // Stripping may touch the metadata only; the pixels must match those of the file that kept it.
    expectSamePixels(*kept, *bare);
}

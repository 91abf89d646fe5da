// `vekimage convert` driven as a user drives it: conversions under the usual names, exact
// palettes, sizes, usage errors, file errors with the system's reason, many files with --jobs,
// Ctrl-C in the middle of a write, standard input and output, and the old file kept whenever a
// write does not complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/tool_process.h"

using namespace vek::test;

namespace {

// Carries a picture between the library calls and the comparisons. Row y starts at byte y * 3 *
// width of planar and holds that row's reds, then its greens, then its blues, so planar must have
// width * height * 3 bytes. The tests compare planar directly, which works because makePicture and
// readBack fill it in this same layout.
struct Picture {
    ImageSize size{0, 0};
    Bytes planar;  // row-planar RGB
};

// A true-colour BMP whose pixel (x, y) has the colour colour(x, y) (0xRRGGBB).
Picture makePicture(int width, int height, const std::function<uint32_t(int, int)> &colour) {
    Picture p{{width, height}, Bytes(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            // For width 30 the pixel (2, 1) has row = 90, so its red goes to byte 92, its green to
            // 122 and its blue to 152. Bits of c above the low 24 are dropped by the casts to
            // uint8_t.
            const size_t row = size_t(y) * 3 * size_t(width);
            p.planar[row + size_t(x)] = uint8_t(c >> 16);
            p.planar[row + size_t(width) + size_t(x)] = uint8_t(c >> 8);
            p.planar[row + 2 * size_t(width) + size_t(x)] = uint8_t(c);
        }
    return p;
}

// The ASSERT is fatal to this helper alone: after a failed write the calling test is marked failed
// but runs on, and a later step then meets the absent file.
void writeBmp(const std::string &path, const Picture &p) {
    ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &p.size, p.planar.data(), 0), 0);
}

// Reads a file through the library instead of the tool, so a conversion is judged independently of
// the tool's own reporting. Since the function returns a value it can't use ASSERT; after a failed
// read that hands no pixels, planar is empty and the caller's comparison fails as well.
Picture readBack(const std::string &path, int type = -1) {
    Picture p;
    unsigned char *rgb = nullptr;
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &p.size, path.c_str(), type, nullptr, 0), 0) << path;
    // The pixels are copied before the block is released, because the reader hands over memory
    // that must go back through ruxSystem_vekFree.
    if (rgb) p.planar.assign(rgb, rgb + 3 * size_t(p.size.x) * size_t(p.size.y));
    ruxSystem_vekFree(rgb);
    return p;
}

// Distinct colours of a picture as 0xRRGGBB values, used to check how many colours a test starts
// from or ends with.
std::set<uint32_t> coloursOf(const Picture &p) {
    std::set<uint32_t> out;
    const size_t w = size_t(p.size.x);
    for (size_t y = 0; y < size_t(p.size.y); ++y)
        for (size_t x = 0; x < w; ++x) {
            // Points at the red sample; the green and blue samples of the same pixel lie one and
            // two row widths further on.
            const unsigned char *r = p.planar.data() + y * 3 * w + x;
            out.insert(uint32_t(r[0]) << 16 | uint32_t(r[w]) << 8 | r[2 * w]);
        }
    return out;
}

// Twelve colours in stripes: every palette format holds them exactly.
uint32_t stripes(int x, int y) {
    static const uint32_t colours[12] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                         0x00FFFF, 0xFF00FF, 0x808080, 0x123456, 0xFEDCBA, 0x7F0001};
    // Integer division makes blocks 3 pixels wide and 4 high, and the colour index rises by one
    // per block to the right or down. Pixel (7, 9) gives 2 + 2 = 4, which is 0x0000FF. A small
    // picture shows fewer than twelve colours: at 8 x 8 the sums run from 0 to 3, so four appear.
    return colours[(x / 3 + y / 4) % 12];
}

// Runs the tool with plain arguments and returns its exit status. Tests reuse one string for
// several runs and compare it exactly, so they depend on text being replaced by each run, not
// appended to.
int tool(const std::vector<std::string> &args, std::string *text = nullptr) { return runTool(ToolLaunch(args), text); }

// The hidden temporary files of the tool left in a folder.
std::vector<std::string> temporaries(const std::string &folder) {
    // The listing doesn't descend into subfolders, so a caller has to pass the very folder its
    // outputs go to.
    std::vector<std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".vek-", 0) == 0) out.push_back(entry.path().string());
    return out;
}

}  // namespace

// Converts one picture to a range of types and each result back to BMP. The first step is checked
// against the original pixels where the coding is lossless, the second against whatever the first
// step produced.
TEST(ToolConvert, BetweenFormatsUnderTheirUsualNames) {
    TempDir dir;
    // At 30 pixels a true-colour row takes 90 bytes, which is no multiple of 4, so the BMP rows
    // carry padding that must not leak into the pixels. The block sums reach 9 + 4 = 13, so all
    // twelve colours occur.
    const Picture picture = makePicture(30, 17, stripes);
    const std::string source = dir.path("source.bmp");
    writeBmp(source, picture);
    struct Case {
        std::string output;
        std::vector<std::string> options;
        int type;       // as read back
        bool lossless;  // else JPEG: the size is checked
    };
    // The suffix picks the type, in capitals too (c.TIF), while --type overrides it by name
    // (d.out) or by number (k.img, where 9 is BMP). The 16-colour PCX can be lossless because the
    // picture has twelve colours.
    const Case cases[] = {
        {"a.gif", {}, IMAGEFILE_GIF, true},
        {"b.tiff", {}, IMAGEFILE_TIFF, true},
        {"c.TIF", {"--compress"}, IMAGEFILE_TIFF, true},
        {"d.out", {"--type", "tiff-lzw"}, IMAGEFILE_TIFF, true},
        {"e.pcx", {"--mode", "16"}, IMAGEFILE_PCX, true},
        {"f.ras", {}, IMAGEFILE_SUNRASTER, true},
        {"g.tga", {}, IMAGEFILE_TARGA, true},
        {"h.p", {}, IMAGEFILE_IMG, true},
        {"i.a", {}, IMAGEFILE_IMG24, true},
        {"j.dib", {"--mode", "rgb"}, IMAGEFILE_BMP, true},
        {"k.img", {"--type", "9", "--mode", "256"}, IMAGEFILE_BMP, true},
        {"l.jpeg", {}, IMAGEFILE_JPEG, false},
        {"m.jpe", {"--quality", "90"}, IMAGEFILE_JPEG, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        // The second output gets .bmp after the whole first name, as in back-a.gif.bmp, so it
        // can't collide with another case and its suffix still selects BMP.
        const std::string out = dir.path(c.output), back = dir.path("back-" + c.output + ".bmp");
        std::vector<std::string> args = {"convert", source, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string text;
        ASSERT_EQ(tool(args, &text), 0) << text;
        // A single successful conversion prints nothing; the per-file lines and totals belong to
        // the batch form tested further down.
        EXPECT_EQ(text, "");
        const Picture got = readBack(out, c.type);
        ASSERT_EQ(got.size.x, 30);
        ASSERT_EQ(got.size.y, 17);
        // JPEG changes the pixel values, so for it the size checks above are all that can be asked
        // of this step.
        if (c.lossless) {
            EXPECT_EQ(got.planar, picture.planar);
        }
        // And back to BMP, the input's type found from the same name.
        ASSERT_EQ(tool({"convert", out, back, "--mode", "rgb"}, &text), 0) << text;
        // Comparing with got instead of the original lets the JPEG cases pass too: their loss
        // happened in the first step, and a true-colour BMP adds none.
        EXPECT_EQ(readBack(back).planar, got.planar);
    }
    EXPECT_TRUE(temporaries(dir.dir()).empty());
}

// Copies of a JPEG and a BMP under names that say nothing of their type must still be recognised
// from their bytes, by info as well as by convert.
TEST(ToolConvert, JpegAndBmpWithoutAnExtensionAreFoundByTheirContent) {
    TempDir dir;
    const std::string source = dir.path("source.bmp");
    writeBmp(source, makePicture(16, 8, stripes));
    std::string text;
    ASSERT_EQ(tool({"convert", source, dir.path("x.jpg")}, &text), 0) << text;
    writeFile(dir.path("photo"), readFile(dir.path("x.jpg")));
    writeFile(dir.path("drawing.dat"), readFile(source));
    ASSERT_EQ(tool({"info", dir.path("photo"), dir.path("drawing.dat")}, &text), 0) << text;
    // The whole output is compared, so this pins the order of the files, the type numbers and the
    // words "by content", which show that the name did not decide.
    EXPECT_EQ(text, dir.path("photo") + ": JPEG (JFIF) (type 18, by content), 16 x 8, true colour, origin upper left\n" +
                        dir.path("drawing.dat") +
                        ": Windows BMP (type 9, by content), 16 x 8, true colour, origin upper left\n");
    for (const char *name : {"photo", "drawing.dat"}) {
        ASSERT_EQ(tool({"convert", dir.path(name), dir.path(std::string(name) + ".gif")}, &text), 0) << text;
        EXPECT_EQ(readBack(dir.path(std::string(name) + ".gif")).size.x, 16);
    }
    // 64 equal bytes match no known signature. That is a fault of the file, not of the command
    // line, so the exit status is 1 and not the 2 of a usage error.
    writeFile(dir.path("noise"), Bytes(64, 0x5A));
    EXPECT_EQ(tool({"info", dir.path("noise")}, &text), 1);
    EXPECT_EQ(text, dir.path("noise") + ": unknown file type\n");
}

// When a picture has no more colours than the palette can hold, the palette must contain those
// very colours. Any rounding of them would show in the exact comparison at the end of the inner
// loop.
TEST(ToolConvert, FewColoursKeepTheirExactValuesInPaletteFiles) {
    TempDir dir;
    struct Case {
        int colours;
        std::function<uint32_t(int, int)> colour;
    };
    // The second case takes sixteen multiples of one step, all below 24 bits. The third numbers
    // the pixels modulo 256, and its 600 pixels reach every remainder. Its largest products pass
    // 24 bits (254 * 0x010305 = 0x100FEF6) and lose their top byte in makePicture, yet the 256
    // colours stay distinct.
    const Case cases[] = {
        // White, black and red: once #F8F8F8, #000000 and #F80000 from the optimiser's grid.
        {3, [](int x, int) { return x < 10 ? 0xFFFFFFu : x < 20 ? 0x000000u : 0xFF0000u; }},
        {16, [](int x, int y) { return uint32_t((x + 2 * y) % 16) * 0x0F1D07u + 0x010203u; }},
        {256, [](int x, int y) { return uint32_t((x + 30 * y) % 256) * 0x010305u ^ 0x00A000u; }},
    };
    for (const Case &c : cases) {
        const Picture picture = makePicture(30, 20, c.colour);
        // Guards the premise of the case: if a formula were changed so that colours coincide, the
        // test would stop here instead of passing on an easier picture.
        ASSERT_EQ(coloursOf(picture).size(), size_t(c.colours));
        const std::string source = dir.path("in.bmp");
        writeBmp(source, picture);
        // The first entry of a target is the file name and the rest are its options. Its type is
        // spelled out so that the element type of the braced list can be deduced; the other
        // entries are then built as the same type.
        for (const std::vector<std::string> &target :
             {std::vector<std::string>{"out.bmp", "--mode", "256"}, {"out.gif"}, {"out16.bmp", "--mode", "16"}}) {
            // 256 colours can't survive in a 16-entry palette, so that pairing has no exact result
            // to check.
            if (target[0] == "out16.bmp" && c.colours > 16) continue;
            SCOPED_TRACE(std::to_string(c.colours) + " colours to " + target[0]);
            std::vector<std::string> args = {"convert", source, dir.path(target[0])};
            args.insert(args.end(), target.begin() + 1, target.end());
            std::string text;
            ASSERT_EQ(tool(args, &text), 0) << text;
            ImageSize size{};
            int mode = 0;
            ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, dir.path(target[0]).c_str(), -1), 0);
            // A palette file; BMP keeps a palette of at most 16 entries in 4 bits a pixel, whatever
            // the mode asked (GIF sizes its table as its writer chooses).
            const bool fourBits = target[0] == "out16.bmp" || (target[0] == "out.bmp" && c.colours <= 16);
            // With --mode 256 the 3 and 16 colour pictures are therefore expected back as
            // 16-colour BMPs, and the 256-colour one as a 256-colour BMP.
            if (target[0] == "out.gif")
                EXPECT_TRUE(mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR) << mode;
            else
                EXPECT_EQ(mode, fourBits ? COLORMODE_16COLOR : COLORMODE_256COLOR);
            EXPECT_EQ(readBack(dir.path(target[0])).planar, picture.planar);
        }
    }
    // More colours than the mode holds still convert, through the optimiser.
    const Picture many = makePicture(40, 40, [](int x, int y) { return uint32_t(x * 6) << 16 | uint32_t(y * 6) << 8; });
    writeBmp(dir.path("many.bmp"), many);
    std::string text;
    ASSERT_EQ(tool({"convert", dir.path("many.bmp"), dir.path("many.gif")}, &text), 0) << text;
    // The input has 40 * 40 = 1600 different colours, so exact values are out of reach and the
    // size of the result's palette is the one thing checked.
    EXPECT_LE(coloursOf(readBack(dir.path("many.gif"))).size(), 256u);
}

// Checks the size grammar from both sides: accepted forms by the dimensions of the file written,
// malformed ones by their status and message.
TEST(ToolConvert, SizesKeepTheAspectOrScaleByAPercentage) {
    TempDir dir;
    // All expected sizes derive from 40 x 20. "10x10" scales by the smaller ratio, 10/40, to 10 x
    // 5; "10x10^" by the larger, 10/20, to 20 x 10. "200@" scales the 800 pixels by the square
    // root of 200/800, one half. "12.5%" gives 5 x 2.5, and the half rounds up to 3.
    writeBmp(dir.path("in.bmp"), makePicture(40, 20, stripes));
    struct Case {
        const char *size;
        ImageSize expected;
    };
    // As ImageMagick's -resize: WxH fits inside (it was exact before), ! exact, ^ covers, > only
    // shrinks, < only enlarges, P@ at most P pixels.
    const Case cases[] = {{"10x10", {10, 5}},     {"10x10!", {10, 10}},   {"10x10^", {20, 10}},  {"20x", {20, 10}},
                          {"x5", {10, 5}},        {"50%", {20, 10}},      {"12.5%", {5, 3}},     {"50%x10%", {20, 2}},
                          {"10x10>", {10, 5}},    {"100x100>", {40, 20}}, {"100x100<", {100, 50}}, {"200@", {20, 10}},
                          {"1048576x1!", {1048576, 1}}};  // the largest side the tool takes
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::string text;
        ASSERT_EQ(tool({"convert", dir.path("in.bmp"), dir.path("out.bmp"), "--size", c.size, "--mode", "rgb"}, &text), 0)
            << text;
        const Picture got = readBack(dir.path("out.bmp"));
        EXPECT_EQ(got.size.x, c.expected.x);
        EXPECT_EQ(got.size.y, c.expected.y);
    }
    // Covers zero and negative sizes, a missing number, sides one past the limit in either
    // direction, two flags at once, and flags on a form they don't fit, such as "!" after a
    // percentage or with one side left out.
    for (const char *bad : {"10y5", "0x5", "x", "10x5!x", "-5%", "x!", "1048577x1", "1x1048577", "10x5!^", "10x5<>", "@",
                            "10x5@", "50%!", "5!", "x5^"}) {
        SCOPED_TRACE(bad);
        std::string text;
        EXPECT_EQ(tool({"convert", dir.path("in.bmp"), dir.path("out.bmp"), "--size", bad}, &text), 2);
        // Just the start of the message is compared, so the explanation after the quoted size may
        // be reworded without breaking the test.
        EXPECT_EQ(text.rfind("vekimage convert: --size: bad size \"" + std::string(bad) + "\"", 0), 0u) << text;
    }
}

// Every bad command line must end with status 2 and a message that points at the argument at
// fault. The expected texts are fragments, searched for anywhere in the output.
TEST(ToolConvert, BadUsageSaysWhichArgumentAndExitsWithTwo) {
    TempDir dir;
    const std::string in = dir.path("in.bmp");
    writeBmp(in, makePicture(8, 8, stripes));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The cases fall into unknown words, values out of range, options that don't suit the output
    // type, and wrong numbers of files. Fragments that begin with an output name also pin that the
    // message names the file concerned.
    const Case cases[] = {
        {{"frobnicate"}, "vekimage: unknown command \"frobnicate\" (the commands: formats, info, convert"},
        {{"convert", in, dir.path("o.bmp"), "--bogus"}, "vekimage convert: The following argument"},
        {{"convert", in, dir.path("o.jpg"), "--quality", "101"}, "--quality: quality 101 is outside 0..100"},
        {{"convert", in, dir.path("o.bmp"), "--quality", "50"}, "o.bmp: --quality applies to lossy codings only"},
        {{"convert", in, dir.path("o.tif"), "--quality", "50"}, "unless written with --compress jpeg"},
        {{"convert", in, dir.path("o.bmp"), "--compress", "lzw"},
         "o.bmp: --compress lzw: not a compression Windows BMP has for true colour pictures (it has none)"},
        {{"convert", in, dir.path("o.tif"), "--compress", "rle"},
         "o.tif: --compress rle: not a compression TIFF (Uncompressed) has for true colour pictures (it has none, lzw, "
         "deflate, packbits, jpeg)"},
        {{"convert", in, dir.path("o.tif"), "--compression", "lzma"}, "--compression: unknown compression \"lzma\""},
        {{"convert", in, dir.path("o.bmp"), "--filter", "cubic"}, "--filter: unknown filter \"cubic\""},
        {{"convert", in, dir.path("o.bmp"), "--background", "#12345"}, "--background: unknown colour \"#12345\""},
        {{"convert", in, dir.path("o.jpg"), "--mode", "256"},
         "o.jpg: colour mode not supported by JPEG (JFIF): --mode 256 (it writes rgb, grey)"},
        {{"convert", in, dir.path("o.tga"), "--mode", "grey"}, "o.tga: colour mode not supported by Targa"},
        {{"convert", in, dir.path("o.bmp"), "--compress"}, "o.bmp: --compress applies to TIFF only"},
        {{"convert", in, dir.path("o.bmp"), "--type", "nope"}, "--type: unknown type \"nope\""},
        {{"convert", in, dir.path("o.bmp"), "--mode", "8"}, "--mode: unknown colour mode \"8\""},
        {{"convert", in}, "vekimage: convert takes an input and an output"},
        {{"convert", in, in, "-o", dir.path("o.bmp")}, "several inputs need an output folder"},
        {{"convert", in, "-"}, "standard output: name the output type with --type"},
        {{"convert", in, dir.path("o.cal")}, "o.cal: cannot write CALS (Type I) files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        std::string text;
        EXPECT_EQ(tool(c.args, &text), 2);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // The argument parser's generic complaint must not stand in for, or follow, the specific
        // message, notably for the unknown command.
        EXPECT_EQ(text.find("A subcommand is required"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::exists(in));
    // A refused command line must not have started to write; o.bmp is the output that many of the
    // cases name.
    EXPECT_FALSE(std::filesystem::exists(dir.path("o.bmp")));
}

TEST(ToolConvert, FileErrorsGiveTheSystemsReasonAndExitWithOne) {
    TempDir dir;
    const std::string in = dir.path("in.bmp"), locked = dir.path("locked.bmp"), shut = dir.path("shut");
    writeBmp(in, makePicture(8, 8, stripes));
    writeBmp(locked, makePicture(8, 8, stripes));
    // Mode 0 forbids opening the file, while 0555 on the folder below lets it be listed and
    // entered but nothing be created in it.
    chmod(locked.c_str(), 0);
    std::filesystem::create_directory(shut);
    chmod(shut.c_str(), 0555);
    struct Case {
        std::vector<std::string> args;
        std::string line;
        // Root passes permission checks regardless of the mode bits, so these cases ask for the
        // tool to be run without that privilege.
        bool permissions;  // needs permissions to count
    };
    const Case cases[] = {
        {{"convert", dir.path("missing.gif"), dir.path("o.bmp")},
         dir.path("missing.gif") + ": cannot open file: No such file or directory\n", false},
        {{"convert", dir.dir(), dir.path("o.bmp")}, dir.dir() + ": cannot open file: Is a directory\n", false},
        {{"info", dir.dir()}, dir.dir() + ": cannot open file: Is a directory\n", false},
        {{"convert", in, "-o", dir.dir(), "--type", "gif"},
         dir.path("in.gif") + ": cannot create file: Is a directory\n0 of 1 files converted, 1 failed\n", false},
        {{"convert", in, dir.path("none/o.bmp")}, dir.path("none/o.bmp") + ": cannot create file: No such file or directory\n",
         false},
        {{"convert", locked, dir.path("o.bmp")}, locked + ": cannot open file: Permission denied\n", true},
        {{"convert", in, shut + "/o.bmp"}, shut + "/o.bmp: cannot create file: Permission denied\n", true},
        {{"convert", in, "-o", shut + "/", "--type", "gif"},
         shut + "/in.gif: cannot create file: Permission denied\n0 of 1 files converted, 1 failed\n", true},
    };
    // A folder already sits under the name derived from in.bmp and --type gif, so creating the
    // output there has to fail. It must exist before the loop runs the cases.
    std::filesystem::create_directory(dir.path("in.gif"));  // where the folder's output would go
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ToolLaunch launch(c.args);
        launch.obeyPermissions = c.permissions;
        std::string text;
        const int status = runTool(launch, &text);
        // This status comes from the launch, not from the tool: the privilege could not be
        // dropped, so the expected error can't occur and the case is passed over.
        if (status == kCannotDropCapabilities) {
            std::printf("skipped (running as root without the right to drop CAP_DAC_OVERRIDE): %s", c.line.c_str());
            continue;
        }
        EXPECT_EQ(status, 1);
        // The full text is compared, so an extra line from the tool or a library fails the case
        // too.
        EXPECT_EQ(text, c.line);
    }
    EXPECT_TRUE(temporaries(dir.dir()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(shut));
    // Deleting a folder's entries needs write permission on it, so TempDir could not clear away
    // anything a failing case had left here. The body uses EXPECT throughout, so this line is
    // reached after failures as well.
    chmod(shut.c_str(), 0755);
}

// Follows one folder of inputs through three batches: one with a broken file, one that succeeds
// completely, and one where two inputs compete for the same output name.
TEST(ToolConvert, ManyFilesWithJobsGoOnPastABrokenOne) {
    TempDir dir;
    const std::string in = dir.path("in"), out = dir.path("out");
    std::filesystem::create_directory(in);
    std::filesystem::create_directory(out);
    const Picture picture = makePicture(20, 10, stripes);
    writeBmp(in + "/a.bmp", picture);
    std::string text;
    ASSERT_EQ(tool({"convert", in + "/a.bmp", in + "/b.gif"}, &text), 0) << text;
    ASSERT_EQ(tool({"convert", in + "/a.bmp", in + "/c.pcx"}, &text), 0) << text;
    // Seven bytes: the GIF signature and one byte of the screen descriptor, so the file is
    // recognised as a GIF but can't be read.
    writeFile(in + "/d.gif", {'G', 'I', 'F', '8', '7', 'a', 1});  // broken
    std::vector<std::string> args = {"convert", "--jobs", "3", "-o", out + "/", "--type", "tiff"};
    for (const char *name : {"a.bmp", "b.gif", "c.pcx", "d.gif"}) args.push_back(in + "/" + name);
    // One failure makes the status of the whole batch 1, even though the other three files are
    // converted. With three jobs the lines may come in any order, so the checks below search for
    // them one by one.
    EXPECT_EQ(tool(args, &text), 1);
    for (const char *name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(text.find(in + "/" + name), std::string::npos) << text;
        // The old suffix is replaced, not extended: b.gif becomes b.tif. The name tiff after
        // --type yields the suffix .tif.
        EXPECT_NE(text.find(" -> " + out + "/" + name + ".tif\n"), std::string::npos) << text;
        EXPECT_EQ(readBack(out + "/" + name + ".tif").planar, picture.planar);
    }
    EXPECT_NE(text.find(in + "/d.gif: not a readable GIF file\n"), std::string::npos) << text;
    EXPECT_NE(text.find("3 of 4 files converted, 1 failed\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out + "/d.tif"));
    EXPECT_TRUE(temporaries(out).empty());

    // All good: exit status 0; without --type each keeps its own type.
    std::filesystem::remove(in + "/d.gif");
    const std::string again = dir.path("again");
    std::filesystem::create_directory(again);
    // The folder is given without a trailing slash here; as it exists, it is still taken as a
    // folder and not as a file name.
    EXPECT_EQ(tool({"convert", "-j", "2", in + "/a.bmp", in + "/b.gif", in + "/c.pcx", "-o", again}, &text), 0) << text;
    EXPECT_NE(text.find("3 of 3 files converted\n"), std::string::npos) << text;
    for (const char *name : {"a.bmp", "b.gif", "c.pcx"}) EXPECT_TRUE(std::filesystem::exists(again + "/" + name)) << name;

    // Of two inputs that would share an output the second is refused; the first and the others
    // are converted.
    writeBmp(in + "/b.bmp", picture);
    const std::string shared = dir.path("shared");
    std::filesystem::create_directory(shared);
    // With --type gif both b.gif and b.bmp map to shared/b.gif. The input named first keeps the
    // output whatever the number of jobs, so the refusal must not depend on which worker is
    // faster.
    EXPECT_EQ(tool({"convert", "-j", "2", in + "/b.gif", in + "/b.bmp", in + "/a.bmp", "-o", shared, "--type", "gif"},
                   &text),
              1);
    EXPECT_NE(text.find(in + "/b.bmp: not converted: " + in + "/b.gif is written to " + shared + "/b.gif already\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("2 of 3 files converted, 1 failed\n"), std::string::npos) << text;
    EXPECT_EQ(readBack(shared + "/b.gif").planar, picture.planar);
    EXPECT_EQ(readBack(shared + "/a.gif").planar, picture.planar);
}

// The counts in the closing line must add up to the number of inputs, with the file under way
// counted among those left.
TEST(ToolConvert, AnInterruptedBatchSaysHowManyFilesWereDoneFailedAndLeft) {
    TempDir dir;
    const std::string small = dir.path("small.bmp"), big = dir.path("big.bmp"), out = dir.path("out");
    std::filesystem::create_directory(out);
    writeBmp(small, makePicture(8, 8, stripes));
    writeBmp(big, makePicture(1600, 1600, [](int x, int y) {
                 return uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x ^ y) % 256);
             }));
    writeFile(dir.path("broken.gif"), {'G', 'I', 'F', '8', '7', 'a', 1});
    writeBmp(dir.path("last.bmp"), makePicture(4, 4, stripes));
    // Once and twice: a second Ctrl-C ends the tool at once, and it still says where it was.
    for (int signals : {1, 2}) {
        // Both rounds use the same output folder, so the second writes over the small.gif of the
        // first, while big.gif must be absent after either.
        SCOPED_TRACE(signals);
        // One at a time: the broken file fails, the small one is converted, the big one is under
        // way when Ctrl-C comes, the last one is never started.
        ToolLaunch launch({"convert", "--jobs", "1", dir.path("broken.gif"), small, big, dir.path("last.bmp"), "-o",
                           out + "/", "--type", "gif"});
        launch.ownGroup = true;  // as a terminal signals the tool and its workers
        ToolProcess convert(launch);
        // The line for the small file marks the moment to signal: with one job, the big file is
        // the next to be worked on.
        ASSERT_TRUE(convert.waitFor(small + " -> ")) << convert.text();
        for (int i = 0; i < signals; ++i) {
            convert.sendSignal(SIGINT);
            // Without the pause the second SIGINT could arrive while the first is still pending,
            // and two pending signals of one kind are merged into one.
            if (i + 1 < signals) usleep(20000);
        }
        // 130 is the usual status for an end by SIGINT, 128 plus signal number 2.
        EXPECT_EQ(convert.finish(), 130) << convert.text();
        // One converted, one failed and two left (the big file cut short and the last one not
        // begun) make up the four inputs.
        EXPECT_NE(convert.text().find("interrupted: 1 of 4 files converted, 1 failed, 2 left\n"), std::string::npos)
            << convert.text();
        EXPECT_FALSE(std::filesystem::exists(out + "/big.gif"));
        EXPECT_TRUE(temporaries(out).empty());
    }
}

// New data goes to a hidden temporary file beside the target, so an interrupt has to remove that
// file and leave the target's bytes as they were.
TEST(ToolConvert, CtrlCInTheMiddleOfAWriteKeepsTheOldFile) {
    TempDir dir;
    // Large and colourful enough that the 256-colour GIF takes a while to optimise and dither.
    const Picture picture = makePicture(1600, 1600, [](int x, int y) {
        return uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x ^ y) % 256);
    });
    const std::string in = dir.path("big.bmp"), target = dir.path("old.gif");
    writeBmp(in, picture);
    const Bytes old = {'o', 'l', 'd'};
    writeFile(target, old);
    // The progress output supplies the "writing " text that the test waits for before it looks for
    // the temporary file.
    ToolProcess convert(ToolLaunch({"convert", in, target, "--progress"}));
    ASSERT_TRUE(convert.waitFor("writing ")) << convert.text();
    EXPECT_EQ(temporaries(dir.dir()).size(), 1u);  // the write is under way
    convert.sendSignal(SIGINT);
    EXPECT_EQ(convert.finish(), 130) << convert.text();
    EXPECT_NE(convert.text().find(target + ": interrupted, the old file is kept\n"), std::string::npos) << convert.text();
    EXPECT_TRUE(temporaries(dir.dir()).empty());
    // Compares the contents, since a target that still exists could have been emptied or half
    // written.
    EXPECT_EQ(readFile(target), old);
}

// Makes writes fail through a limit on file size, first for a type that spans several files and
// then for a single file, and checks that the earlier files survive both times.
TEST(ToolConvert, AFailedWriteKeepsTheOldFilesAndSaysWhy) {
    TempDir dir;
    const Picture picture = makePicture(64, 64, stripes);
    const std::string in = dir.path("in.bmp");
    writeBmp(in, picture);
    // Img 24-bit: a header and three plane files, replaced together.
    const std::string header = dir.path("out.a");
    std::string text;
    ASSERT_EQ(tool({"convert", in, header}, &text), 0) << text;
    const std::string planes[3] = {dir.path("out.r"), dir.path("out.g"), dir.path("out.b")};
    // A plane holds one byte per pixel, so its size is 64 * 64 = 4096 bytes with no header.
    for (const auto &p : planes) EXPECT_EQ(readFile(p).size(), 64u * 64u);
    const Bytes oldHeader = readFile(header), oldRed = readFile(planes[0]);
    // A file size limit below one plane makes the write fail part way.
    ToolLaunch limited({"convert", dir.path("in.bmp"), header, "--size", "200x200"});
    // At 200 x 200 a plane needs 40000 bytes, so the limit of 20000 is reached while the first
    // plane is still incomplete.
    limited.fileSizeLimit = 20000;
    EXPECT_EQ(runTool(limited, &text), 1);
    EXPECT_EQ(readFile(header), oldHeader);
    EXPECT_EQ(readFile(planes[0]), oldRed);
    EXPECT_TRUE(temporaries(dir.dir()).empty());

    const std::string bmp = dir.path("out.bmp");
    writeFile(bmp, {'o', 'l', 'd'});
    // Only the arguments are exchanged; the size limit set above still applies. The true-colour
    // rows take 200 * 3 * 200 = 120000 bytes, well past it.
    limited.args = {"convert", in, bmp, "--size", "200x200", "--mode", "rgb"};
    EXPECT_EQ(runTool(limited, &text), 1);
    EXPECT_EQ(text, bmp + ": write failed: File too large\n");
    EXPECT_EQ(readFile(bmp), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(temporaries(dir.dir()).empty());
}

// A dash stands for standard input or output, which the launch connects to files. Having no file
// name, the input is recognised by content and the output needs --type.
TEST(ToolConvert, DashReadsStandardInputAndWritesStandardOutput) {
    TempDir dir;
    const Picture picture = makePicture(24, 12, stripes);
    const std::string in = dir.path("in.bmp"), out = dir.path("out.gif");
    writeBmp(in, picture);
    ToolLaunch launch({"convert", "-", "-", "--type", "gif"});
    launch.input = in;
    launch.output = out;
    std::string text;
    ASSERT_EQ(runTool(launch, &text), 0) << text;
    EXPECT_EQ(readBack(out).planar, picture.planar);
    launch = ToolLaunch({"info", "-"});
    launch.input = out;
    ASSERT_EQ(runTool(launch, &text), 0) << text;
    // At 24 x 12 the stripe sums run from 0 to 9, so ten colours are used. A GIF colour table has
    // a power of two entries, hence the 16 reported.
    EXPECT_EQ(text, "standard input: GIF (type 7, by content), GIF89a, 24 x 12, 16 colours, origin upper left\n");
    // An empty input has no bytes to recognise, and must give a message instead of waiting or
    // crashing.
    launch.input = "/dev/null";
    EXPECT_EQ(runTool(launch, &text), 1);
    EXPECT_EQ(text, "standard input: unknown file type\n");
    // A full standard output is a failed write, said as such.
    launch = ToolLaunch({"convert", in, "-", "--type", "bmp"});
    // On Linux this device answers writes with "no space left", which tests the error path without
    // filling a disk.
    launch.output = "/dev/full";
    EXPECT_EQ(runTool(launch, &text), 1);
    EXPECT_EQ(text, "standard output: write failed: No space left on device\n");
}

TEST(ToolConvert, LibtiffSpeaksOnlyWithVerbose) {
    TempDir dir;
    const std::string bad = dir.path("bad.tif");
    // The header gives offset 8 for the first directory. There the count promises 5 entries of 12
    // bytes each, but the file ends right after the count.
    writeFile(bad, {'I', 'I', 42, 0, 8, 0, 0, 0, 5, 0});  // its directory lies past the end
    std::string text;
    EXPECT_EQ(tool({"convert", bad, dir.path("o.bmp")}, &text), 1);
    // The exact comparison shows that the library's own diagnostics are held back; the --verbose
    // run below must bring them out and still end with the same line.
    EXPECT_EQ(text, bad + ": corrupt or truncated image data\n");
    EXPECT_EQ(tool({"convert", bad, dir.path("o.bmp"), "--verbose"}, &text), 1);
    EXPECT_NE(text.find("vekimage: "), std::string::npos);
    EXPECT_NE(text.find("TIFF directory"), std::string::npos) << text;
    EXPECT_NE(text.find(bad + ": corrupt or truncated image data\n"), std::string::npos) << text;
}

// Builds a movie from numbered stills and splits it again, with an old file in the way of one of
// the frames.
TEST(ToolConvert, MovieStillsArePutInPlaceTogether) {
    TempDir dir;
    for (int i = 0; i < 3; ++i)
        writeBmp(dir.path("f00" + std::to_string(i) + ".bmp"),
                 makePicture(12, 6, [i](int x, int y) { return stripes(x + i, y); }));
    std::string text;
    // Just the first still is named; f001 and f002 are found by counting its number up, as the 3
    // frames reported by movie info at the end confirm.
    ASSERT_EQ(tool({"movie", "make", dir.path("f000.bmp"), "-o", dir.path("m.flc")}, &text), 0) << text;
    // Sits where the second frame will go. If it were not replaced, readBack would fail on its
    // three bytes.
    writeFile(dir.path("s001.bmp"), {'o', 'l', 'd'});
    ASSERT_EQ(tool({"movie", "split", dir.path("m.flc"), "-o", dir.path("s000.bmp")}, &text), 0) << text;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Picture still = readBack(dir.path("s00" + std::to_string(i) + ".bmp"));
        EXPECT_EQ(still.size.x, 12);
        EXPECT_EQ(still.size.y, 6);
    }
    EXPECT_TRUE(temporaries(dir.dir()).empty());
    // Several frames can't share one name, so an output without a number is a usage error. The
    // output is given here as a second plain argument instead of with -o.
    EXPECT_EQ(tool({"movie", "split", dir.path("m.flc"), dir.path("plain.gif")}, &text), 2);
    EXPECT_EQ(text, dir.path("plain.gif") + ": the name needs a number for the frames (such as out000.gif)\n");
    EXPECT_EQ(tool({"movie", "info", dir.path("m.flc")}, &text), 0);
    EXPECT_EQ(text.rfind(dir.path("m.flc") + ": FLC, 12 x 6, 3 frames, ", 0), 0u) << text;
}

TEST(ToolConvert, GammaCorrectsTrueColourAndPalettes) {
    TempDir dir;
    // A grey ramp from 0 to 210 in steps of 30: eight colours, few enough for a GIF to hold
    // exactly, so the same expected pixels serve for the true-colour and the palette file.
    const Picture picture = makePicture(8, 4, [](int x, int) { return uint32_t(x * 30) * 0x010101u; });
    writeBmp(dir.path("in.bmp"), picture);
    Bytes expected = picture.planar;
    // The expected pixels come from the library's own correction, applied in place with one buffer
    // as both source and result.
    imageRUX_applyGamma(expected.data(), expected.data(), &picture.size, 2.2);
    // Makes sure the correction changes this picture at all; otherwise a tool that ignored --gamma
    // would pass.
    ASSERT_NE(expected, picture.planar);
    std::string text;
    ASSERT_EQ(tool({"convert", dir.path("in.bmp"), dir.path("out.bmp"), "--mode", "rgb", "--gamma", "2.2"}, &text), 0)
        << text;
    EXPECT_EQ(readBack(dir.path("out.bmp")).planar, expected);
    // A palette file: the palette is corrected, the indices stay.
    ASSERT_EQ(tool({"convert", dir.path("in.bmp"), dir.path("in.gif")}, &text), 0) << text;
    ASSERT_EQ(tool({"convert", dir.path("in.gif"), dir.path("out.gif"), "--gamma", "2.2"}, &text), 0) << text;
    EXPECT_EQ(readBack(dir.path("out.gif")).planar, expected);
    // Gammas that are no positive number are refused in one line.
    for (const char *bad : {"0", "-1", "nan", "inf", "1e999", "two"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tool({"convert", dir.path("in.bmp"), dir.path("out.bmp"), "--gamma", bad}, &text), 2);
        EXPECT_EQ(text, std::string("vekimage convert: --gamma: gamma \"") + bad +
                            "\" is not a positive number (1 for none)\nRun vekimage convert --help for the options.\n");
    }
}

// The draw command must recognise its inputs as convert does: "drawing" has no suffix to go by,
// and "in.jpeg" uses the longer of the usual suffixes.
TEST(ToolConvert, DrawTakesTheNamesAndContentsTheToolKnows) {
    TempDir dir;
    const Picture picture = makePicture(10, 6, stripes);
    writeBmp(dir.path("in.bmp"), picture);
    writeFile(dir.path("drawing"), readFile(dir.path("in.bmp")));
    std::string text;
    ASSERT_EQ(tool({"convert", dir.path("in.bmp"), dir.path("in.jpeg")}, &text), 0) << text;
    for (const char *name : {"drawing", "in.jpeg"}) {
        SCOPED_TRACE(name);
        // The view has the size of the picture, so nothing has to be scaled or cut to give a width
        // of 10.
        ASSERT_EQ(tool({"draw", dir.path(name), "--view", "10x6", "-o", dir.path("shown.bmp")}, &text), 0) << text;
        EXPECT_EQ(readBack(dir.path("shown.bmp")).size.x, 10);
    }
    // The file left by the loop was drawn from the JPEG, whose pixels may differ from the
    // original, so only the amount is compared: 10 * 6 * 3 = 180 bytes.
    EXPECT_EQ(readBack(dir.path("shown.bmp")).planar.size(), picture.planar.size());
}

// The output is first written under a temporary name, and that name must not find its way into the
// title.
TEST(ToolConvert, AnEpsFileIsTitledWithTheNameTheUserGave) {
    TempDir dir;
    writeBmp(dir.path("in.bmp"), makePicture(5, 4, stripes));
    // For a 5 x 4 picture the expected box is 0 0 6 5, one more than the size in both directions.
    // Joined with the title, it also pins the line that follows.
    const std::string title = "%%Title: ", end = "\r\n%%BoundingBox: 0 0 6 5\r\n";
    struct Case {
        std::string output;  // as given on the command line
        std::string shown;   // as the title shows it
    };
    const Case cases[] = {
        {dir.path("my picture.eps"), dir.path("my picture.eps")},
        {dir.path("tab\there.eps"), dir.path("tab?here.eps")},  // a control character cannot end the line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        std::string text;
        writeFile(c.output, {'o', 'l', 'd'});
        ASSERT_EQ(tool({"convert", dir.path("in.bmp"), c.output}, &text), 0) << text;
        const Bytes written = readFile(c.output);
        const std::string eps(written.begin(), written.end());
        // The line ends on both sides of the searched text make it match a complete title line, so
        // a shortened or extended name fails.
        EXPECT_NE(eps.find("\r\n" + title + c.shown + end), std::string::npos) << eps.substr(0, 200);
        EXPECT_NE(eps.find("showpage\r\n%%Trailer\r\n"), std::string::npos);
    }
    ToolLaunch launch({"convert", dir.path("in.bmp"), "-", "--type", "eps"});
    launch.output = dir.path("piped");
    // On standard output there is no file name to show, so the title is the dash that was given on
    // the command line.
    ASSERT_EQ(runTool(launch), 0);
    const Bytes piped = readFile(dir.path("piped"));
    EXPECT_NE(std::string(piped.begin(), piped.end()).find("\r\n" + title + "-" + end), std::string::npos);
    EXPECT_TRUE(temporaries(dir.dir()).empty());
}

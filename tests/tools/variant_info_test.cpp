// `vekimage info` names the kind of file other programs write (GIF89a, interlaced, BMP RLE8, bit
// fields, the 12-byte header, CMYK and YCCK JPEG) and `convert` reads them; the lines for the
// kinds the library writes itself stay as they were.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

std::string infoLine(const std::string &path) {
    std::string out;
    EXPECT_EQ(run(shellQuote(VEK_TOOL_PATH) + " info " + shellQuote(path) + " 2>&1", &out), 0) << out;
    return out;
}

}  // namespace

TEST(ToolVariants, InfoNamesTheKindOfFileOtherProgramsWrite) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string in = shellQuote(dir.path("in.ppm"));
    ASSERT_EQ(run("convert -size 30x20 plasma:fractal -seed 2 " + in), 0);
    struct Case {
        const char *file;
        std::string command;
        std::string line;  // after "<path>: "
    };
    const Case cases[] = {
        {"still.gif", "convert " + in + " -colors 40 ", "GIF (type 7, by content), GIF89a, 30 x 20, 256 colours"},
        {"interlaced.gif", "convert " + in + " -colors 12 -interlace GIF ",
         "GIF (type 7, by content), GIF89a, interlaced, 30 x 20, 16 colours"},
        {"rle8.bmp", "convert " + in + " -colors 60 bmp:", "Windows BMP (type 9, by content), BMP RLE8, 30 x 20, 256 colours"},
        {"565.bmp", "convert " + in + " -define bmp:subtype=RGB565 bmp:",
         "Windows BMP (type 9, by content), 16-bit bit fields, 30 x 20, true colour"},
        {"os2.bmp", "convert " + in + " bmp2:", "Windows BMP (type 9, by content), OS/2 header, 30 x 20, true colour"},
        {"cmyk.jpg", "convert " + in + " -colorspace CMYK ", "JPEG (JFIF) (type 18, by content), YCCK, 30 x 20, true colour"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.path(c.file);
        ASSERT_EQ(run(c.command + shellQuote(path) + " 2>/dev/null"), 0);
        EXPECT_EQ(infoLine(path), path + ": " + c.line + ", origin upper left\n");
        // And each converts.
        std::string out;
        EXPECT_EQ(run(shellQuote(VEK_TOOL_PATH) + " convert " + shellQuote(path) + " " +
                      shellQuote(dir.path("back.bmp")) + " --mode rgb 2>&1", &out), 0)
            << out;
    }
    // Our own files: GIF89a too, as the picture writer makes them.
    std::string out;
    const std::string card = shellQuote(dir.path("card.bmp"));
    ASSERT_EQ(run(shellQuote(VEK_TOOL_PATH) + " testcard " + card + " --size 30x20 2>&1", &out), 0) << out;
    ASSERT_EQ(run(shellQuote(VEK_TOOL_PATH) + " convert " + card + " " + shellQuote(dir.path("ours.gif")) + " 2>&1", &out),
              0)
        << out;
    EXPECT_EQ(infoLine(dir.path("ours.gif")),
              dir.path("ours.gif") + ": GIF (type 7, by content), GIF89a, 30 x 20, 256 colours, origin upper left\n");
}

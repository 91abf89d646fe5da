// The vekimage tool converts to and from PCX and Sun Raster and tells what such files hold.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// Runs the built tool as a shell command, with both of its output streams caught in one string,
// and checks the files it wrote by decoding them through the library instead of through the tool.
// The steps build on each other inside one temporary directory: the test card becomes a GIF, the
// GIF's decoded pixels become the reference, and PCX, Sun Raster and the final GIF are each made
// from the file before. Paths are quoted because the whole command is a single string.
std::string sq(const std::string &s) { return shellQuote(s); }
int runTool(const std::string &args, std::string &out) { return run(sq(VEK_TOOL_PATH) + " " + args + " 2>&1", &out); }

// The picture of a palette file as RGB, through the library.
Bytes rgbOf(const std::string &path, ImageSize &size) {
    unsigned char *rgb = nullptr;
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), 0) << path;
    if (!rgb) return {};
    Bytes out(rgb, rgb + size_t(size.x) * size_t(size.y) * 3);
    // The buffer came from the library, so it goes back through the library's own free function,
    // after the bytes have been copied out.
    ruxSystem_vekFree(rgb);
    return out;
}

}  // namespace

TEST(Tool, ConvertsThroughPcxAndSunRasterKeepingThePicture) {
    TempDir dir;
    std::string out;
    const std::string card = dir.path("card.bmp"), gif = dir.path("card.gif");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 33x21", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(gif), out), 0) << out;
    ImageSize size{};
    // The reference is the GIF, not the card, because going down to 256 colours may change pixels.
    // The later steps stay within a palette, so equality can be exact: 33 x 21 x 3 = 2079 bytes.
    const Bytes picture = rgbOf(gif, size);
    // The 256-colour picture through each format and back to GIF.
    const std::string pcx = dir.path("card.pcx"), rs = dir.path("card.rs"), back = dir.path("back.gif");
    ASSERT_EQ(runTool("convert " + sq(gif) + " " + sq(pcx), out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(pcx) + " " + sq(rs), out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(rs) + " " + sq(back), out), 0) << out;
    EXPECT_EQ(rgbOf(pcx, size), picture);
    EXPECT_EQ(rgbOf(rs, size), picture);
    EXPECT_EQ(rgbOf(back, size), picture);

    const std::string pcx16 = dir.path("card16.pcx"), grey = dir.path("grey.rs");
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(pcx16) + " --mode 16", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(grey) + " --mode grey", out), 0) << out;
    ASSERT_EQ(runTool("info " + sq(pcx) + " " + sq(pcx16) + " " + sq(rs) + " " + sq(grey), out), 0) << out;
    EXPECT_NE(out.find("card.pcx: PCX (type 5, by content), 33 x 21, 256 colours"), std::string::npos) << out;
    EXPECT_NE(out.find("card16.pcx: PCX (type 5, by content), 33 x 21, 16 colours"), std::string::npos) << out;
    EXPECT_NE(out.find("card.rs: Sun Raster (type 10, by content), 33 x 21, 256 colours"), std::string::npos) << out;
    EXPECT_NE(out.find("grey.rs: Sun Raster (type 10, by content), 33 x 21, 256 colours"), std::string::npos) << out;

    // Sun Raster takes neither 16 colours nor true colour.
    for (const char *mode : {"16", "rgb"}) {
        // A refusal needs both a failing exit status and the message that names the format.
        EXPECT_NE(runTool("convert " + sq(card) + " " + sq(dir.path("x.rs")) + " --mode " + mode, out), 0);
        EXPECT_NE(out.find("colour mode not supported by Sun Raster"), std::string::npos) << out;
    }
}

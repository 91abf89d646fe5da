// The tool's convert and info with Targa and PICT files.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// Converts a generated test card to Targa and back, then writes that Targa file as PICT in three
// modes. The round trip is judged by decoding both ends through the library. PICT cannot be judged
// that way, so its output is checked by size and by one byte of the file itself, and info must
// refuse it.
std::string sq(const std::string &s) { return shellQuote(s); }
int runTool(const std::string &args, std::string &out) { return run(sq(VEK_TOOL_PATH) + " " + args + " 2>&1", &out); }

Bytes readRgb(const std::string &path, ImageSize &size) {
    unsigned char *image = nullptr;
    EXPECT_EQ(imageRUX_readFileToRGB(&image, &size, path.c_str(), -1, nullptr, 0), 0) << path;
    Bytes out;
    if (image) out.assign(image, image + size_t(size.x) * size_t(size.y) * 3);
    ruxSystem_vekFree(image);
    return out;
}

}  // namespace

TEST(Tool, ConvertsToAndFromTargaAndToPict) {
    TempDir dir;
    std::string out;
    const std::string card = dir.path("card.bmp"), tga = dir.path("card.tga"), back = dir.path("back.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 30x12", out), 0) << out;
    ASSERT_EQ(runTool("convert " + sq(card) + " " + sq(tga), out), 0) << out;
    ASSERT_EQ(runTool("info " + sq(tga), out), 0) << out;
    EXPECT_NE(out.find("Targa (type 2, by content), 30 x 12, true colour, origin lower left"), std::string::npos)
        << out;
    ASSERT_EQ(runTool("convert " + sq(tga) + " " + sq(back) + " --mode rgb", out), 0) << out;
    ImageSize a{}, b{};
    // Both ends are true colour, so nothing may be lost: 30 x 12 x 3 = 1080 bytes must agree.
    EXPECT_EQ(readRgb(card, a), readRgb(back, b));
    for (const char *mode : {"rgb", "256", "grey"}) {
        SCOPED_TRACE(mode);
        const std::string pct = dir.path(std::string("card-") + mode + ".pct");
        ASSERT_EQ(runTool("convert " + sq(tga) + " " + sq(pct) + " --mode " + mode, out), 0) << out;
        const Bytes f = readFile(pct);
        // The size is asserted first because the next line reads byte 567, which a shorter file
        // would not have.
        ASSERT_GT(f.size(), 640u);
        // Grey shares 0x98 with the 256-colour mode, as both are written through an indexed pixel
        // map.
        EXPECT_EQ(f[567], std::string(mode) == "rgb" ? 0x9A : 0x98);  // direct or indexed pixel map
        // PICT is not read back: info says so.
        EXPECT_NE(runTool("info " + sq(pct), out), 0);
        EXPECT_NE(out.find("PICT files are written only"), std::string::npos) << out;
    }
    // Neither PICT writer takes monochrome.
    EXPECT_NE(runTool("convert " + sq(tga) + " " + sq(dir.path("m.pct")) + " --mode mono", out), 0);
}

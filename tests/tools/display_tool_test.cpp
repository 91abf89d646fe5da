/*
 * Runs the tool's draw and raster commands as child processes and compares the files they write
 * with what the library produces in this process from the same card. Each test makes its own card
 * with testcard in its own temporary folder, so the tests share no files. The last test runs
 * commands that have to fail and looks for the cause in the text they print.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

std::string sq(const std::string &s) { return shellQuote(s); }
// Standard error is joined to standard output, so out holds a message whichever stream it went to.
int runTool(const std::string &args, std::string &out) { return run(sq(VEK_TOOL_PATH) + " " + args + " 2>&1", &out); }

Bytes readRgb(const std::string &path, const ImageSize *requested, ImageSize &size) {
    unsigned char *rgb = nullptr;
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, requested, 0), 0) << path;
    if (!rgb) return {};
    // The pixels are copied out before the library's buffer is freed. Widening each factor to
    // size_t first keeps the product from overflowing int.
    Bytes out(rgb, rgb + 3 * size_t(size.x) * size_t(size.y));
    ruxSystem_vekFree(rgb);
    return out;
}

}  // namespace

TEST(DisplayTool, DrawSavesWhatTheViewShows) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), view = dir.path("view.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 40x30", out), 0) << out;
    ASSERT_EQ(runTool("draw " + sq(card) + " --view 25x17 -o " + sq(view), out), 0) << out;
    ImageSize shownSize{}, readSize{};
    const ImageSize requested{25, 17};
    const Bytes shown = readRgb(view, nullptr, shownSize);
    EXPECT_EQ(shownSize.x, 25);
    EXPECT_EQ(shownSize.y, 17);
    // The library reads the 40 x 30 card at a requested 25 x 17, so the saved view has to match
    // that reduction byte for byte.
    EXPECT_EQ(shown, readRgb(card, &requested, readSize));
}

TEST(DisplayTool, RasterWritesTheElementBytes) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), elements = dir.path("card.bin");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 30x7", out), 0) << out;
    ASSERT_EQ(runTool("raster " + sq(card) + " --origin 100,200,5 --scale 0.5 -o " + sq(elements), out), 0) << out;
    const Bytes written = readFile(elements);

    // The same elements made here, against the same active colour table and settings.
    vekHost_resetDisplay();
    ImageSize size{};
    const Bytes rgb = readRgb(card, nullptr, size);
    const double origin[3] = {100, 200, 5};
    void *list = nullptr;
    ASSERT_EQ(imageRUX_createRasterFromRGB(&list, rgb.data(), &size, origin, 0.5, 1, 0, 0, 0), 0);
    // The first call, with no buffer, gives the byte count; the second fills a buffer of that
    // size.
    Bytes made(size_t(vekHost_getElementBytes(list, nullptr, 0)));
    vekHost_getElementBytes(list, made.data(), made.size());
    vekHost_freeElementList(list);
    EXPECT_EQ(written, made);
    // A header and one byte component of 30 pixels per row.
    EXPECT_EQ(written.size(), 96u + 7u * (52u + 30u));
    // The bytes are copied into a word because a byte buffer promises no alignment for uint16_t.
    // The shift and mask then take bits 8 to 14, in the host's byte order.
    uint16_t word0;
    std::memcpy(&word0, written.data(), 2);
    EXPECT_EQ((word0 >> 8) & 0x7F, 87);
}

TEST(DisplayTool, ErrorsNameTheFileAndTheCause) {
    TempDir dir;
    std::string out, card = dir.path("card.bmp"), result = dir.path("out.bmp");
    ASSERT_EQ(runTool("testcard " + sq(card) + " --size 8x8", out), 0) << out;
    struct Case {
        std::string args, says;
    };
    const Case cases[] = {
        {"draw " + sq(card) + " --view 0x4 -o " + sq(result), "bad view size"},
        {"draw " + sq(dir.path("none.gif")) + " --view 4x4 -o " + sq(result), "none.gif: cannot open file"},
        {"raster " + sq(card) + " --origin 1,2 -o " + sq(result), "bad origin"},
        {"raster " + sq(card) + " --scale 0 -o " + sq(result), "out of range"},
    };
    // A case needs both a non-zero status and its own message, so a failure for another cause does
    // not pass.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_NE(runTool(c.args, out), 0);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

// The tool inside netpbm pipelines: netpbm's output read from standard input, ours written to
// standard output for netpbm to read.
#include <gtest/gtest.h>

#include "tests/support/netpbm.h"
#include "tests/support/reader_checks.h"
#include "tests/support/test_support.h"

using namespace vek::test;

TEST(PnmPipes, TheToolReadsAndWritesNetpbmStreams) {
    for (const char *tool : {"pngtopnm", "pnmtopng", "pamdepth", "pamtopam", "pamtopnm", "convert"}) VEK_REQUIRE_PEER(tool);
    TempDir dir;
    const std::string tool = shellQuote(VEK_TOOL_PATH), ppm = dir.path("few.ppm");
    writeFile(ppm, fewColourPpm(23, 9, 40));
    const std::string png = writtenBy(dir, "few.png", "pnmtopng " + shellQuote(ppm) + " > {out}");
    ASSERT_FALSE(png.empty());
    NetpbmSamples source;
    ASSERT_TRUE(netpbmSamples(ppm, source));
    // netpbm into the tool: a GIF of exactly the picture's 40 colours.
    const std::string gif = writtenBy(dir, "out.gif", "pngtopnm " + shellQuote(png) + " | " + tool + " convert - -o {out}");
    ASSERT_FALSE(gif.empty());
    PeerImage magick;
    ASSERT_TRUE(magickDecode(gif, magick));
    EXPECT_EQ(magick.rgb, source.samples);
    // The tool into netpbm: a PPM on standard output, a PNG from pnmtopng.
    const std::string back = writtenBy(dir, "back.png", tool + " convert " + shellQuote(png) + " --type ppm - | pnmtopng > {out}");
    ASSERT_FALSE(back.empty());
    PeerImage again;
    ASSERT_TRUE(magickDecode(back, again));
    EXPECT_EQ(again.rgb, source.samples);
    // A filter in the middle of a pipeline, standard input to standard output: netpbm's PPM in,
    // a PAM out for pamtopnm.
    const std::string filtered =
        writtenBy(dir, "filtered.ppm", "pngtopnm " + shellQuote(png) + " | " + tool + " convert - --type pam - | pamtopnm > {out}");
    ASSERT_FALSE(filtered.empty());
    NetpbmSamples through;
    ASSERT_TRUE(netpbmSamples(filtered, through));
    EXPECT_EQ(through.samples, source.samples);
}

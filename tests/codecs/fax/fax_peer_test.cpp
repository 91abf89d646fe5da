// CALS and raw Group 4 pages written by ImageMagick, read by us to ImageMagick's pixels.
#include <gtest/gtest.h>

#include "tests/codecs/fax/fax_fixtures.h"

using namespace vek;
using namespace vek::test;

namespace {

const char *kDrawing = "-draw 'rectangle 100,10 400,60' -draw 'circle 900,50 930,80' -draw 'line 0,83 1727,0'";

// Our map against a peer's picture: 1 where the peer shows white.
void expectSamePixels(const MapRead &m, const PeerImage &peer, int rows) {
    ASSERT_EQ(m.status, 0);
    ASSERT_GE(peer.height, rows);
    ASSERT_EQ(m.size.x, peer.width);
    size_t differ = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < peer.width; ++x) {
            const unsigned char want = peer.rgb[(size_t(y) * peer.width + x) * 3] > 127;
            differ += m.pixels[size_t(y) * m.size.x + x] != want;
        }
    EXPECT_EQ(differ, 0u);
}

}  // namespace

TEST(FaxPeers, CalsFilesFromImageMagick) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string cal = dir.path("magick.cal");
    ASSERT_EQ(run("convert -size 600x180 xc:white -fill black " + std::string(kDrawing) + " -monochrome cals:" +
                  shellQuote(cal) + " 2>&1"),
              0);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(cal, peer));
    const MapRead m = readMapOf(cal, -1);
    EXPECT_EQ(m.size.y, 180);
    expectSamePixels(m, peer, 180);
}

TEST(FaxPeers, RawGroup4PagesFromImageMagick) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string source = dir.path("page.pbm"), fax = dir.path("magick.fax");
    const std::string draw = "convert -size 1728x100 xc:white -fill black " + std::string(kDrawing) + " -monochrome ";
    ASSERT_EQ(run(draw + shellQuote(source) + " 2>&1"), 0);
    ASSERT_EQ(run(draw + "group4:" + shellQuote(fax) + " 2>&1"), 0);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(source, peer));
    // The page is 100 rows; a raw fax file is read as its first 84.
    const MapRead m = readMapOf(fax, -1);
    EXPECT_EQ(m.size.y, 84);
    expectSamePixels(m, peer, 84);
}

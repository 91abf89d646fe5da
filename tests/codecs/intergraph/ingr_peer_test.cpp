// The Group 4 stream of our CIT files, put in a TIFF of its own, decoded by libtiff's tools to
// the bits written.
#include <gtest/gtest.h>

#include "tests/codecs/intergraph/ingr_fixtures.h"

using namespace vek;
using namespace vek::test;

namespace {

// A little-endian TIFF holding one strip: the coded bytes as they are, FillOrder 2, black = 1.
Bytes wrapStream(const Bytes &coded, uint32_t width, uint32_t rows) {
    // Eight bytes of file header, a count word, ten directory entries of 12 bytes and a zero
    // offset that ends the chain of directories: 134 bytes, so the strip starts at offset 134.
    Bytes t(8 + 2 + 10 * 12 + 4, 0);
    t[0] = t[1] = 'I';
    putLe16(t, 2, 42);
    putLe32(t, 4, 8);
    putLe16(t, 8, 10);
    const uint32_t data = uint32_t(t.size());
    // Tag, field type (3 = 16 bits, 4 = 32 bits) and value, with the tags ascending as TIFF
    // requires. Compression 4 is Group 4, and photometric 0 makes a 0 bit white.
    const uint32_t entries[10][3] = {{256, 4, width}, {257, 4, rows}, {258, 3, 1},   {259, 3, 4},
                                     {262, 3, 0},     {266, 3, 2},    {273, 4, data}, {277, 3, 1},
                                     {278, 4, rows},  {279, 4, uint32_t(coded.size())}};
    for (int i = 0; i < 10; ++i) {
        const size_t e = 10 + 12 * size_t(i);
        putLe16(t, e, entries[i][0]);
        putLe16(t, e + 2, entries[i][1]);
        putLe32(t, e + 4, 1);
        // In little-endian order a 16-bit value written as 32 bits still lies in the first two
        // bytes of the field, so one form serves both types.
        putLe32(t, e + 8, entries[i][2]);
    }
    t.insert(t.end(), coded.begin(), coded.end());
    return t;
}

}  // namespace

TEST(IngrPeers, LibtiffDecodesOurCitStreams) {
    VEK_REQUIRE_PEER("tiffcp");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const int x = 211, y = 67;
    Bytes pixels(size_t(x) * y);
    for (int r = 0; r < y; ++r)
        for (int i = 0; i < x; ++i)
            pixels[size_t(r) * x + i] = uint8_t((i - 100) * (i - 100) + (r - 30) * (r - 30) < 900 || (i + r) % 17 == 0);
    const ImageSize size{x, y};
    const std::string cit = dir.path("ours.cit");
    const unsigned char palette[2] = {0, 255};
    ASSERT_EQ(imageRUX_createFileFromMap(cit.c_str(), IMAGEFILE_INGR_CIT, COLORMODE_MONOCHROME, &size, pixels.data(),
                                         palette, palette, palette, 2, 0),
              0);
    const Bytes file = readFile(cit);
    const std::string wrapped = dir.path("stream.tif"), plain = dir.path("plain.tif");
    // The slice relies on the writer making a header of 1536 bytes.
    writeFile(wrapped, wrapStream(Bytes(file.begin() + 1536, file.end()), x, y));
    std::string complaints;
    ASSERT_EQ(run("tiffcp -c none " + shellQuote(wrapped) + " " + shellQuote(plain) + " 2>&1", &complaints), 0);
    EXPECT_EQ(complaints, "");
    PeerImage peer;
    ASSERT_TRUE(magickDecode(plain, peer));
    ASSERT_EQ(peer.width, x);
    ASSERT_EQ(peer.height, y);
    size_t differ = 0;
    // On bits are black in the TIFF, hence dark means 1 here although the palette given to the
    // writer makes 1 bright.
    for (size_t i = 0; i < pixels.size(); ++i) differ += (peer.rgb[3 * i] < 128) != (pixels[i] == 1);
    EXPECT_EQ(differ, 0u);
}

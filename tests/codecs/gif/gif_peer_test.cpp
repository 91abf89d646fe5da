// Interchange with real GIF programs: giflib's gifbuild and ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <map>
#include <sstream>

#include "tests/codecs/gif/gif_test_util.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::gif;

namespace {

// Pixels are palette indices, row after row from the top. A width or height of 0 means no image
// was found in the dump.
struct Indexed {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> palette;
    std::vector<int> pixels;
};

// The colour map and the pixel indices of a GIF as giflib's `gifbuild -d` dumps them: key
// characters for maps of up to 94 colours, hex pairs for larger ones.
bool giflibDump(const std::string &path, Indexed &out) {
    std::string text;
    if (run("gifbuild -d " + shellQuote(path) + " 2>/dev/null", &text) != 0) return false;
    std::istringstream in(text);
    std::string line;
    // Maps a key character to its palette index. It stays empty when the dump's keys are longer
    // than one character, and that is what selects the hex branch for the rows below.
    std::map<char, int> keys;
    bool inMap = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Only the screen map opens the palette section, so rgb lines elsewhere in the dump are
        // ignored.
        if (line == "screen map") {
            inMap = true;
        } else if (inMap && first == "rgb") {
            std::array<int, 3> c{};
            std::string is, key;
            words >> c[0] >> c[1] >> c[2] >> is >> key;
            // The index is taken before the push, so the first colour gets 0.
            if (is == "is" && key.size() == 1) keys[key[0]] = int(out.palette.size());
            out.palette.push_back(c);
        } else if (inMap && first == "end") {
            inMap = false;
        } else if (first == "image" && line.rfind("image bits", 0) == 0) {
            // A line such as "image bits 173 by 95 ..." gives the size, and the pixel rows follow
            // on the next lines of the same stream.
            std::string image, bits, by;
            std::istringstream dims(line);
            dims >> image >> bits >> out.width >> by >> out.height;
            for (int y = 0; y < out.height; ++y) {
                if (!std::getline(in, line)) return false;
                if (keys.empty()) {
                    // Two hex digits per pixel: x = 3 reads columns 6 and 7. A row that is too
                    // short throws here, as does an unknown key in the other branch, instead of
                    // returning false.
                    for (int x = 0; x < out.width; ++x) out.pixels.push_back(std::stoi(line.substr(size_t(2 * x), 2), nullptr, 16));
                } else {
                    for (int x = 0; x < out.width; ++x) out.pixels.push_back(keys.at(line.at(size_t(x))));
                }
            }
        }
    }
    // Also refuses a dump with two non-empty images: their pixels add up in one vector while width
    // and height keep only the last size.
    return out.width > 0 && out.pixels.size() == size_t(out.width) * size_t(out.height);
}

// Turns indices into interleaved RGB, the layout the ImageMagick pixels are compared in.
Bytes throughPalette(const ReadBack &r) {
    Bytes rgb;
    for (unsigned char i : r.pixels) {
        rgb.push_back(r.red[i]);
        rgb.push_back(r.green[i]);
        rgb.push_back(r.blue[i]);
    }
    return rgb;
}

// Each row holds three planes: all reds, then all greens, then all blues. With width 173 a row
// takes 519 bytes, green starting at 173 and blue at 346. Both sides must be at least 2, because
// the ramps divide by width - 1 and height - 1.
Bytes rgbImage(int width, int height) {
    Bytes p(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *row = p.data() + size_t(y) * width * 3;
            row[x] = uint8_t(x * 255 / (width - 1));
            row[width + x] = uint8_t((x * y) % 256);
            row[2 * width + x] = uint8_t(y * 255 / (height - 1));
        }
    return p;
}

}  // namespace

// Our own reading of the written file is the reference: gifbuild must agree on palette and
// indices, ImageMagick on the resulting colours.
TEST(GifPeers, GiflibAndImageMagickReadWhatWeWrite) {
    VEK_REQUIRE_PEER("gifbuild");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    std::string path = dir.path("ours.gif");
    const int width = 173, height = 95;
    Bytes rgb = rgbImage(width, height);
    struct Case {
        const char *name;
        int mode;
        int colors;  // 0: true colour written through the optimiser and ditherer
    };
    const Case cases[] = {{"map 16", COLORMODE_16COLOR, 16},
                          {"map 200 of 256", COLORMODE_256COLOR, 200},
                          {"rgb 16", COLORMODE_16COLOR, 0},
                          {"rgb 256", COLORMODE_256COLOR, 0},
                          {"grey", COLORMODE_GREYSCALE, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageSize size{width, height};
        if (c.colors) {
            Bytes map, red, green, blue;
            // Blocks of 5 by 3 pixels, shifted by 7 per block row: x = 12, y = 4 gives 2 + 7 = 9.
            // The sums run from 0 to 251, so every one of the 16 or 200 colours is used.
            for (int i = 0; i < width * height; ++i) map.push_back(uint8_t((i % width / 5 + i / width / 3 * 7) % c.colors));
            for (int i = 0; i < 256; ++i) {
                red.push_back(uint8_t(i * 3));
                green.push_back(uint8_t(i * 11));
                // Blue differs in each entry, so no two entries are equal and a shifted palette
                // shows up, though red and green wrap at 256.
                blue.push_back(uint8_t(255 - i));
            }
            ASSERT_EQ(callWriteMap(vek::gif::writeMap, path.c_str(), IMAGEFILE_GIF, map.data(), red.data(), green.data(), blue.data(), c.colors, &size, c.mode, 0, 0),
                      0);
        } else {
            ASSERT_EQ(callWriteRgb(vek::gif::writeRgb, path.c_str(), IMAGEFILE_GIF, rgb.data(), &size, c.mode, 0, 0), 0);
        }
        ReadBack ours = readBack(path);
        ASSERT_EQ(ours.status, 0);

        Indexed peer;
        ASSERT_TRUE(giflibDump(path, peer));
        EXPECT_EQ(peer.width, width);
        EXPECT_EQ(peer.height, height);
        // Must stop the test on a mismatch, since the loop below indexes the peer's palette up to
        // our count.
        ASSERT_EQ(int(peer.palette.size()), ours.count);
        for (int i = 0; i < ours.count; ++i) {
            EXPECT_EQ(peer.palette[size_t(i)], (std::array<int, 3>{ours.red[i], ours.green[i], ours.blue[i]}))
                << "entry " << i;
        }
        EXPECT_EQ(peer.pixels, toInts(ours.pixels));

        PeerImage magick;
        ASSERT_TRUE(magickDecode(path, magick));
        EXPECT_EQ(magick.width, width);
        EXPECT_EQ(magick.height, height);
        EXPECT_EQ(magick.rgb, throughPalette(ours));
    }
}

// Some of the pictures are random, so the expected pixels come from ImageMagick decoding the very
// file we read.
TEST(GifPeers, WeReadWhatImageMagickWrites) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    std::string path = dir.path("magick.gif");
    struct Case {
        const char *name;
        std::string args;
    };
    const Case cases[] = {
        {"gradient 16 colours", "-size 120x80 gradient:red-blue -colors 16"},
        {"noise 256 colours", "-size 320x240 xc: +noise Random -colors 256"},
        {"plasma 64 colours", "-size 200x150 plasma:fractal -colors 64"},
        {"two colours", "-size 31x17 pattern:checkerboard"},
        {"one pixel", "-size 1x1 xc:orange"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the previous case's file from passing as this one's output.
        std::remove(path.c_str());
        // The "gif87:" prefix selects the older format, which the signature check below confirms.
        ASSERT_EQ(run("convert " + c.args + " gif87:" + shellQuote(path) + " 2>/dev/null"), 0);
        Bytes file = readFile(path);
        ASSERT_GE(file.size(), 6u);
        ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
        ReadBack ours = readBack(path);
        ASSERT_EQ(ours.status, 0);
        PeerImage magick;
        ASSERT_TRUE(magickDecode(path, magick));
        EXPECT_EQ(ours.size.x, magick.width);
        EXPECT_EQ(ours.size.y, magick.height);
        // Compared as colours, so the order of palette entries does not matter.
        EXPECT_EQ(throughPalette(ours), magick.rgb);
    }
}

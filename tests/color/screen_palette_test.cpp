/*
 * Checks how pictures and palette indices are turned into indices of a screen's palette, and what
 * is left behind when the screen or its palette cannot be had. A fixture test sets up screens,
 * palettes and gamma through the vekHost calls, runs a conversion and compares the indices it
 * wrote. Those settings belong to no object a test owns, so the fixture resets the display before
 * and after each of its tests. The balanced palette test needs no screen and stands outside the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/display/display_services.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

struct Rgb {
    int r, g, b;
};

class ScreenPalettes : public ::testing::Test {
protected:
    void SetUp() override { vekHost_resetDisplay(); }
    void TearDown() override { vekHost_resetDisplay(); }

    // Gives the screen a palette of the colours.
    static void setPalette(int screen, std::initializer_list<Rgb> colours) {
        // The colours are packed as r, g, b triplets, while the count passed on is the number of
        // colours and not of bytes.
        Bytes triplets;
        for (const Rgb &c : colours) triplets.insert(triplets.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
        // A failed ASSERT returns from this helper only, so the calling test still runs on. It
        // also requires the helper to return void.
        ASSERT_EQ(vekHost_setScreenPalette(screen, triplets.data(), int(colours.size())), 0);
    }
};

// A row-planar gradient with some of every channel.
Bytes gradient(int w, int h) {
    // Both sides must be at least 2, because the ramps divide by w - 1 and h - 1. With w = 4 the
    // reds of a row are 0, 85, 170 and 255.
    Bytes rgb(size_t(3 * w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgb[size_t(3 * w * y + x)] = uint8_t(x * 255 / (w - 1));
            rgb[size_t(3 * w * y + w + x)] = uint8_t(y * 255 / (h - 1));
            // Blue climbs along the diagonal and ends at 127 in the last pixel, where x + y equals
            // w + h - 2.
            rgb[size_t(3 * w * y + 2 * w + x)] = uint8_t((x + y) * 127 / (w + h - 2));
        }
    return rgb;
}

}  // namespace

// The first 216 entries are a 6 x 6 x 6 cube in steps of 51 with blue running fastest, so a colour
// sits at 36 r + 6 g + b. Entry 43 is 36 + 6 + 1, one step of each channel. Entries 216 to 255 are
// greys, from 6 to 240.
TEST(BalancedPalette, CubeThenGreys) {
    unsigned char r[256], g[256], b[256];
    int count = 0;
    imageRUX_getBalancedPalette(r, g, b, &count);
    EXPECT_EQ(count, 256);
    struct Case {
        int entry;
        Rgb colour;
    };
    const Case cases[] = {{0, {0, 0, 0}},       {1, {0, 0, 51}},        {6, {0, 51, 0}},
                          {36, {51, 0, 0}},     {43, {51, 51, 51}},     {215, {255, 255, 255}},
                          {216, {6, 6, 6}},     {255, {240, 240, 240}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(r[c.entry], c.colour.r);
        EXPECT_EQ(g[c.entry], c.colour.g);
        EXPECT_EQ(b[c.entry], c.colour.b);
    }
}

TEST_F(ScreenPalettes, ScreenNumbersOutsideTheConfigurationAreRefused) {
    ASSERT_EQ(vekHost_setScreenCount(2), 0);
    const Bytes rgb = gradient(4, 3);
    const ImageSize size{4, 3};
    // With two screens the valid numbers are 0 and 1, so these are the nearest ones on either
    // side.
    for (int screen : {-1, 2}) {
        SCOPED_TRACE(screen);
        unsigned char *map = nullptr;
        EXPECT_EQ(imageRUX_RGBToScreenMap(&map, rgb.data(), &size, screen, 0), IMAGE_ERR_BAD_SCREEN);
        EXPECT_EQ(map, nullptr);
        // One index for each of the 4 x 3 pixels. The filler shows that a refused call writes
        // nothing into a buffer the caller supplied.
        Bytes mine(12, 0xAA);
        unsigned char *into = mine.data();
        EXPECT_EQ(imageRUX_RGBToScreenMap(&into, rgb.data(), &size, screen, 0), IMAGE_ERR_BAD_SCREEN);
        EXPECT_EQ(mine, Bytes(12, 0xAA));
        void *image = nullptr;
        EXPECT_EQ(vekImage_extRGBToScreenMap(&image, rgb.data(), &size, screen, 1, 0), IMAGE_ERR_BAD_SCREEN);
        EXPECT_EQ(image, nullptr);
    }
}

TEST_F(ScreenPalettes, TrueColourIsDitheredToTheScreensPaletteWithItsGamma) {
    LeakCheck leaks;
    ASSERT_EQ(vekHost_setScreenCount(2), 0);
    // Only screen 1 gets this palette and gamma, so a conversion that looked at screen 0 would
    // give other indices.
    setPalette(1, {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}, {40, 40, 200}, {40, 200, 40}});
    ASSERT_EQ(vekHost_setScreenGamma(1, 2.2), 0);
    const int w = 9, h = 5;
    const Bytes rgb = gradient(w, h);
    const ImageSize size{w, h};
    const unsigned char r[] = {0, 255, 200, 40, 40}, g[] = {0, 255, 40, 40, 200}, b[] = {0, 255, 40, 200, 40};
    unsigned char *expected = nullptr;
    // The reference is the general conversion, given the same five colours and the same gamma by
    // hand. It allocates its result because the pointer passed in is null, and the test has to
    // free it.
    ASSERT_EQ(imageRUX_RGBToMapWithGamma(&expected, rgb.data(), &size, r, g, b, 5, 2.2, 0), 0);
    const Bytes want(expected, expected + w * h);
    ruxSystem_vekFree(expected);

    // Into the caller's buffer when one is given.
    Bytes mine(size_t(w * h), 0xEE);
    unsigned char *into = mine.data();
    ASSERT_EQ(imageRUX_RGBToScreenMap(&into, rgb.data(), &size, 1, 0), 0);
    EXPECT_EQ(into, mine.data());
    EXPECT_EQ(mine, want);

    // As pack-byte rows: the same indices.
    void *image = nullptr;
    ASSERT_EQ(vekImage_extRGBToScreenMap(&image, rgb.data(), &size, 1, 1, 0), 0);
    auto **rows = static_cast<unsigned char **>(image);
    for (int y = 0; y < h; ++y) {
        // Each row is packed on its own, so it is unpacked and compared with its own w indices of
        // the flat result.
        unsigned char row[w];
        vekImage_unpackByteBuffer(row, rows[y], w);
        EXPECT_EQ(Bytes(row, row + w), Bytes(want.begin() + y * w, want.begin() + (y + 1) * w)) << "row " << y;
    }
    vekImage_freeImage(image, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
}

TEST_F(ScreenPalettes, AScreenWithoutPaletteEntriesShowsBlackAndWhite) {
    const ImageSize size{2, 1};
    const Bytes rgb = {10, 250, 10, 250, 10, 250};  // a dark and a light pixel
    unsigned char *map = nullptr;
    ASSERT_EQ(imageRUX_RGBToScreenMap(&map, rgb.data(), &size, 0, 0), 0);
    // No palette was set after the reset. Index 0 stands for black and 1 for white here, and the
    // row-planar bytes make pixel 0 (10, 10, 10) and pixel 1 (250, 250, 250).
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    ruxSystem_vekFree(map);
}

TEST_F(ScreenPalettes, GreyColoursAreMatchedOnSaturationAndValueOnly) {
    // Entry 0 shares the reddish colour's hue (0); entry 1 is nearer in saturation and value to
    // both colours but has the hue 240.
    setPalette(0, {{160, 150, 150}, {140, 140, 150}});
    // On a 0 to 255 scale the saturations are 0, then 1 * 255 / 129 = 2, then 10 * 255 / 150 = 17.
    // The last colour equals entry 1 in saturation and value, so only its hue can send it to entry
    // 0.
    const unsigned char r[] = {128, 128, 150}, g[] = {128, 128, 140}, b[] = {128, 129, 140};
    // One element more than the count of 3, to show that the mapping is not written past its end.
    unsigned char mapping[4] = {9, 9, 9, 9};
    ASSERT_EQ(vekImage_computeScreenMap(mapping, 0, r, g, b, 3), 0);
    EXPECT_EQ(mapping[0], 1) << "grey, saturation 0";
    EXPECT_EQ(mapping[1], 1) << "saturation 2: nearly grey";
    EXPECT_EQ(mapping[2], 0) << "saturation 17: the hue counts";
    EXPECT_EQ(mapping[3], 9) << "beyond count";
}

TEST_F(ScreenPalettes, RemappingReplacesEveryIndexInPlace) {
    setPalette(0, {{0, 0, 0}, {250, 0, 0}, {0, 0, 250}, {255, 255, 255}});
    // The image's palette: white, blue, red; index 3 has no colour and becomes 0.
    const unsigned char r[] = {255, 0, 240}, g[] = {255, 0, 10}, b[] = {255, 240, 10};
    Bytes map = {0, 1, 2, 2, 1, 0, 3, 0};
    const ImageSize size{4, 2};
    // Source and target are the same buffer, so each index must be translated exactly once. The
    // first pixel goes from 0 to 3, and a second pass over it would turn that 3 into 0.
    vekImage_remapToScreenPalette(map.data(), map.data(), &size, r, g, b, 3, 0);
    // Index 3 becomes screen entry 0 itself and not the match of colour 0, which would be 3.
    EXPECT_EQ(map, (Bytes{3, 2, 1, 1, 2, 3, 0, 3}));
}

namespace {

// A screen whose palette the host cannot deliver by either call.
class NoPaletteScreens : public ForwardingScreens {
public:
    int getPalette(unsigned char *, int *, int) override { return -1; }
    const vek::ColorSettings *colorSettings(int) override { return nullptr; }
};

}  // namespace

TEST_F(ScreenPalettes, AnUnfetchablePaletteLeavesTheMappingAsItWas) {
    const unsigned char r[] = {1, 2}, g[] = {3, 4}, b[] = {5, 6};
    Bytes map = {0, 1, 1, 0}, out(4, 0xEE);
    const ImageSize size{2, 2};
    {
        SCOPED_TRACE("screen out of range");
        unsigned char mapping[2] = {7, 7};
        // After the reset screen 1 does not exist, which is reported differently from a screen
        // whose palette cannot be fetched.
        EXPECT_EQ(vekImage_computeScreenMap(mapping, 1, r, g, b, 2), IMAGE_ERR_BAD_SCREEN);
        EXPECT_EQ(mapping[0], 7);
        // The remap is judged by its output alone: the filler must survive.
        vekImage_remapToScreenPalette(out.data(), map.data(), &size, r, g, b, 2, -1);
        EXPECT_EQ(out, Bytes(4, 0xEE));
    }
    {
        SCOPED_TRACE("host without the palette");
        // Has to stay alive across the calls below, which are meant to meet its failing answers.
        NoPaletteScreens screens;
        unsigned char mapping[2] = {7, 7};
        EXPECT_EQ(vekImage_computeScreenMap(mapping, 0, r, g, b, 2), IMAGE_ERROR);
        EXPECT_EQ(mapping[1], 7);
        vekImage_remapToScreenPalette(out.data(), map.data(), &size, r, g, b, 2, 0);
        EXPECT_EQ(out, Bytes(4, 0xEE));
        unsigned char *converted = nullptr;
        const Bytes rgb(12, 100);
        EXPECT_EQ(imageRUX_RGBToScreenMap(&converted, rgb.data(), &size, 0, 0), IMAGE_ERROR);
        EXPECT_EQ(converted, nullptr);
    }
}

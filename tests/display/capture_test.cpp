/*
 * Checks screen capture and screen palettes against the standalone host, whose screen 1 shows a
 * computed pattern so that expected pixels follow from their coordinates. The fixture builds that
 * display before a test and resets it afterwards. Tests that watch or fail host calls declare a
 * service object first, because it takes the host's place only while it lives, then call the
 * library and read the object's counters. Images handed back by a successful capture belong to the
 * test, which releases them with ruxSystem_vekFree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/display/display_services.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// Four colours; the screen pixel (x, y) shows colour (x + 2y) % 4.
const unsigned char kColours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
constexpr int kWidth = 16, kHeight = 12;

// Each row is the one above shifted by two, so swapped axes show up: (1, 0) gives 1 but (0, 1)
// gives 2. Coordinates must not be negative, or % could yield a negative index.
int colourAt(int x, int y) { return (x + 2 * y) % 4; }

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        vekHost_resetDisplay();
        Bytes pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.insert(pixels.end(), kColours[colourAt(x, y)], kColours[colourAt(x, y)] + 3);
        // With two screens the highest valid number is 1, so the range tests take -1 and 2 as the
        // nearest refused ones.
        ASSERT_EQ(vekHost_setScreenCount(2), 0);
        ASSERT_EQ(vekHost_setScreenPixels(1, kWidth, kHeight, pixels.data()), 0);
        ASSERT_EQ(vekHost_setScreenPalette(1, &kColours[0][0], 4), 0);
    }
    void TearDown() override { vekHost_resetDisplay(); }
};

// Counts every call the library makes of the screen services.
class CountingScreens : public ForwardingScreens {
public:
    // calls covers the three calls overridden here; saves counts just saveImage, so a test can
    // allow screen queries and still forbid copying.
    int calls = 0, saves = 0;
    ImageRect lastRect{};
    int screenCount() override { return ++calls, ForwardingScreens::screenCount(); }
    int highestScreen() override { return ++calls, ForwardingScreens::highestScreen(); }
    int saveImage(int s, const ImageRect &r, unsigned char *b, int m) override {
        ++calls;
        ++saves;
        lastRect = r;
        return ForwardingScreens::saveImage(s, r, b, m);
    }
};

}  // namespace

TEST_F(Capture, CornersInEitherOrderGiveTheRectangleInclusive) {
    LeakCheck leaks;
    CountingScreens screens;
    const ImageRect rect{10, 10, 0, 0};
    unsigned char *map = nullptr;
    ASSERT_EQ(imageRUX_captureScreenMap(&map, &rect, 1), 0);
    // The host receives the corners in the caller's order, so they are not sorted before this
    // call.
    EXPECT_EQ(screens.lastRect.x0, 10);
    Bytes want;
    // Both corners belong to the rectangle: 0 to 10 is 11 pixels each way, 121 in total. The last,
    // (10, 10), has index 30 % 4 = 2.
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x) want.push_back(uint8_t(colourAt(x, y)));
    EXPECT_EQ(Bytes(map, map + 121), want) << "11 x 11 indices";
    ruxSystem_vekFree(map);

    unsigned char *rgb = nullptr;
    ASSERT_EQ(imageRUX_captureScreen(&rgb, &rect, 1, IMAGEFORMAT_RGBINTERLEAVED), 0);
    for (int i = 0; i < 121; ++i) {
        ASSERT_EQ(std::memcmp(rgb + 3 * i, kColours[want[size_t(i)]], 3), 0) << "pixel " << i;
    }
    ruxSystem_vekFree(rgb);
}

TEST_F(Capture, SmallMapsGetABufferThatHoldsTheSentinel) {
    LeakCheck leaks;
    for (const ImageRect rect : {ImageRect{3, 0, 3, 0}, ImageRect{4, 1, 5, 2}}) {
        unsigned char *map = nullptr;
        ASSERT_EQ(imageRUX_captureScreenMap(&map, &rect, 1), 0);
        EXPECT_EQ(map[0], colourAt(rect.x0, rect.y0));
        ruxSystem_vekFree(map);
    }
}

TEST_F(Capture, NothingCapturedGivesNoImage) {
    LeakCheck leaks;
    const ImageRect offScreen{kWidth - 2, 0, kWidth + 3, 4};  // the standalone host copies nothing
    // Starts non-null, so that the check below proves the failing call cleared the pointer.
    unsigned char *image = reinterpret_cast<unsigned char *>(&leaks);
    EXPECT_EQ(imageRUX_captureScreen(&image, &offScreen, 1, IMAGEFORMAT_BYTEMAP), IMAGE_ERR_CAPTURE);
    EXPECT_EQ(image, nullptr);
}

TEST_F(Capture, BadFormatsAreRefusedBeforeAnyHostCall) {
    CountingScreens screens;
    const ImageRect rect{0, 0, 1, 1};
    for (int format : {IMAGEFORMAT_RGB, IMAGEFORMAT_BITMAP, IMAGEFORMAT_RGBA, 0}) {
        unsigned char *image = nullptr;
        EXPECT_EQ(imageRUX_captureScreen(&image, &rect, 1, format), IMAGE_ERR_BAD_ARG) << format;
        EXPECT_EQ(image, nullptr);
    }
    // The counter runs on over the four formats, so 0 means that not even the highest screen was
    // looked up for one of them.
    EXPECT_EQ(screens.calls, 0);
}

TEST_F(Capture, ScreensBeyondTheHighestAreRefused) {
    const ImageRect rect{0, 0, 1, 1};
    for (int screen : {-1, 2}) {
        unsigned char *image = nullptr;
        EXPECT_EQ(imageRUX_captureScreenMap(&image, &rect, screen), IMAGE_ERR_BAD_ARG) << screen;
    }
}

TEST_F(Capture, AbsurdRectanglesAreRefusedBeforeAllocating) {
    CountingScreens screens;
    AllocationLimit none(0);
    // The first two have a side of 2^32 pixels, too many for an int. The sides of the last one
    // fit, but its area is about 2^60.
    const ImageRect rects[] = {{INT_MIN, 0, INT_MAX, 0}, {0, INT_MIN, 0, INT_MAX}, {0, 0, 1 << 30, 1 << 30}};
    for (const ImageRect &rect : rects) {
        unsigned char *image = nullptr;
        EXPECT_EQ(imageRUX_captureScreen(&image, &rect, 1, IMAGEFORMAT_RGBINTERLEAVED), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(image, nullptr);
    }
    // Only copying is ruled out; the screen number may be looked up before the size is refused.
    EXPECT_EQ(screens.saves, 0);
}

TEST_F(Capture, AllocationFailureGivesNoImage) {
    const ImageRect rect{0, 0, 3, 3};
    exhaustAllocations([&] {
        unsigned char *image = nullptr;
        const int status = imageRUX_captureScreen(&image, &rect, 1, IMAGEFORMAT_RGBINTERLEAVED);
        if (status != 0) {
            EXPECT_EQ(image, nullptr);
        }
        ruxSystem_vekFree(image);
        return status;
    });
}

namespace {

// A host whose graphics call fails; the palette then comes from the colour settings.
class SettingsOnlyScreens : public ForwardingScreens {
public:
    vek::ColorSettings settings;
    bool haveSettings = true;
    // Leaves the buffer and the count unwritten; the negative result is what sends the library to
    // colorSettings.
    int getPalette(unsigned char *, int *, int) override { return -1; }
    const vek::ColorSettings *colorSettings(int) override { return haveSettings ? &settings : nullptr; }
};

// A host claiming more entries than a palette holds.
class OverfullScreens : public ForwardingScreens {
public:
    int getPalette(unsigned char *t, int *count, int) override {
        // Writes just 256 grey triplets (768 bytes), entry n being n three times. Only the count
        // of 300 is out of range.
        for (int i = 0; i < 768; ++i) t[i] = uint8_t(i / 3);
        *count = 300;
        return 0;
    }
};

}  // namespace

TEST_F(Capture, ScreenPalettes) {
    unsigned char r[256], g[256], b[256];
    int count = 0;
    ASSERT_EQ(imageRUX_getScreenPalette(r, g, b, &count, 1), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(r[1], 255);
    EXPECT_EQ(b[2], 255);

    // Screen 0 has no palette entries: black and white.
    ASSERT_EQ(imageRUX_getScreenPalette(r, g, b, &count, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ((Bytes{r[0], g[0], b[0], r[1], g[1], b[1]}), (Bytes{0, 0, 0, 255, 255, 255}));

    for (int screen : {-1, 2}) EXPECT_EQ(imageRUX_getScreenPalette(r, g, b, &count, screen), IMAGE_ERR_BAD_ARG);
}

TEST_F(Capture, ScreenPaletteFromTheColourSettingsWhenTheGraphicsCallFails) {
    SettingsOnlyScreens screens;
    screens.settings.paletteCount = 3;
    const unsigned char triplets[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(screens.settings.palette, triplets, 9);
    unsigned char r[256], g[256], b[256];
    int count = 0;
    ASSERT_EQ(imageRUX_getScreenPalette(r, g, b, &count, 1), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ((Bytes{r[2], g[2], b[2]}), (Bytes{7, 8, 9}));

    screens.haveSettings = false;
    // A value no earlier step produced, so a failed call that wrote the count would show.
    count = 77;
    EXPECT_EQ(imageRUX_getScreenPalette(r, g, b, &count, 1), IMAGE_ERROR);
    EXPECT_EQ(count, 77);
}

TEST_F(Capture, AScreenPaletteNeverExceeds256Entries) {
    OverfullScreens screens;
    unsigned char r[256], g[256], b[256];
    int count = 0;
    ASSERT_EQ(imageRUX_getScreenPalette(r, g, b, &count, 1), 0);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(r[255], 255);
}

TEST(ViewBackground, IsNotAvailable) { EXPECT_EQ(imageRUX_displayViewBackground(), IMAGE_ERROR); }

/*
 * Checks the host's screens, views, windows, dialogs and colour tables by setting state through
 * the vekHost_ functions and reading it through the services of vek::host(), or the other way
 * round. That state is shared by the whole process, so the fixture resets it around its tests. The
 * colour conversion test needs no such state and does without the fixture. The last test takes the
 * display services away, expects the library's entry points to report errors, and puts the host
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/host.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

class DisplayHost : public ::testing::Test {
protected:
    // Resetting before the test drops what earlier code left behind; resetting after it keeps
    // screens, views and recorded calls from reaching later tests.
    void SetUp() override { vekHost_resetDisplay(); }
    void TearDown() override { vekHost_resetDisplay(); }
};

vek::ScreenServices &screens() { return *vek::host().screens; }

}  // namespace

TEST_F(DisplayHost, ScreensStartAsOneBlackTrueColourScreen) {
    EXPECT_EQ(screens().screenCount(), 1);
    EXPECT_EQ(screens().highestScreen(), 0);
    EXPECT_EQ(screens().screenGamma(0), 1.0);
    unsigned char triplets[768];
    int count = -1;
    ASSERT_EQ(screens().getPalette(triplets, &count, 0), 0);
    EXPECT_EQ(count, 0);
    unsigned char rgb[3] = {9, 9, 9};
    // The first screen is 640 x 480 with inclusive corners, so (639, 479) is its last pixel and x
    // = 640 is refused. The final argument 2 asks for three bytes per pixel; the nines show that
    // black is really written.
    ASSERT_EQ(screens().saveImage(0, {639, 479, 639, 479}, rgb, 2), 0);
    EXPECT_EQ(Bytes(rgb, rgb + 3), Bytes(3, 0));
    EXPECT_NE(screens().saveImage(0, {0, 0, 640, 0}, rgb, 2), 0) << "beyond the screen";
}

TEST_F(DisplayHost, ScreenSettingsAreChecked) {
    EXPECT_EQ(vekHost_setScreenCount(0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekHost_setScreenCount(17), IMAGE_ERR_BAD_ARG);
    // This has to come before the checks on screen 2, which does not exist while there is only one
    // screen. With three screens the valid numbers are 0 to 2, so screen 3 is refused below.
    ASSERT_EQ(vekHost_setScreenCount(3), 0);
    EXPECT_EQ(screens().screenCount(), 3);
    EXPECT_EQ(vekHost_setScreenPixels(3, 1, 1, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekHost_setScreenPixels(2, 40000, 1, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekHost_setScreenPalette(2, nullptr, 257), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekHost_setScreenGamma(2, 0), IMAGE_ERR_BAD_ARG);
    ASSERT_EQ(vekHost_setScreenGamma(2, 1.8), 0);
    EXPECT_EQ(screens().screenGamma(2), 1.8);
    EXPECT_EQ(screens().colorSettings(3), nullptr);
}

TEST_F(DisplayHost, CapturesGiveIndicesOfTheNearestEntryOrRgb) {
    const unsigned char pixels[] = {250, 0, 0, 0, 0, 10, 200, 200, 200, 0, 250, 0};  // 2 x 2
    ASSERT_EQ(vekHost_setScreenPixels(0, 2, 2, pixels), 0);
    unsigned char map[4];
    // The corners are given in reverse, yet the pixels still arrive top row first and left to
    // right. Without a palette the light grey 200 becomes 1 and the other three pixels become 0.
    ASSERT_EQ(screens().saveImage(0, {1, 1, 0, 0}, map, 1), 0);
    EXPECT_EQ(Bytes(map, map + 4), (Bytes{0, 0, 1, 0})) << "no palette: black or white";

    const unsigned char palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 9, 9, 9, 0, 0, 0};
    ASSERT_EQ(vekHost_setScreenPalette(0, palette, 5), 0);
    // The blue 10 is nearest to black, which is both entry 0 and entry 4, so the lower index wins.
    // Grey 200 is equally far from red and green and nearer to them than to black or (9, 9, 9), so
    // it gives 1, not 2.
    ASSERT_EQ(screens().saveImage(0, {0, 0, 1, 1}, map, 1), 0);
    EXPECT_EQ(Bytes(map, map + 4), (Bytes{1, 0, 1, 2})) << "the first of the nearest";
    const vek::ColorSettings *settings = screens().colorSettings(0);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->paletteCount, 5);
    EXPECT_EQ(settings->palette[9], 9);

    unsigned char rgb[6];
    ASSERT_EQ(screens().saveImage(0, {0, 1, 1, 1}, rgb, 2), 0);
    EXPECT_EQ(Bytes(rgb, rgb + 6), Bytes(pixels + 6, pixels + 12));
}

TEST(HostColours, HsvScale) {
    struct Case {
        unsigned char rgb[3];
        int hue, saturation, value;
    };
    // Hue is in degrees, saturation and value run from 0 to 255, and results are rounded. (100,
    // 50, 50) has saturation 255 * 50 / 100 = 127.5, giving 128; (255, 0, 10) has hue 360 - 60 *
    // 10 / 255 = 357.6, giving 358. Greys have no hue or saturation and report 0 for both.
    const Case cases[] = {
        {{255, 0, 0}, 0, 255, 255},     {{0, 255, 0}, 120, 255, 255}, {{0, 0, 255}, 240, 255, 255},
        {{255, 0, 255}, 300, 255, 255}, {{128, 128, 128}, 0, 0, 128}, {{0, 0, 0}, 0, 0, 0},
        {{100, 50, 50}, 0, 128, 100},   {{255, 0, 10}, 358, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]));
        vek::Hsv hsv;
        vek::host().colors->rgbToHsv(&hsv, c.rgb);
        EXPECT_EQ(hsv.hue, c.hue);
        EXPECT_EQ(hsv.saturation, c.saturation);
        EXPECT_EQ(hsv.value, c.value);
    }
    const unsigned char triplets[] = {0, 255, 0, 128, 128, 128};
    // The same two colours as in triplets, stored as both reds, then both greens, then both blues;
    // the last argument of hsvTable selects this layout.
    const unsigned char planes[] = {0, 128, 255, 128, 0, 128};
    vek::Hsv fromTriplets[2], fromPlanes[2];
    vek::host().colors->hsvTable(fromTriplets, 2, triplets, 0);
    vek::host().colors->hsvTable(fromPlanes, 2, planes, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fromTriplets[i].hue, fromPlanes[i].hue);
        EXPECT_EQ(fromTriplets[i].value, fromPlanes[i].value);
    }
    EXPECT_EQ(fromTriplets[0].hue, 120);
}

TEST_F(DisplayHost, ViewsStoreClippedRowsTopRowFirst) {
    EXPECT_EQ(vekHost_createView(1, 5, 5, 4, 8), IMAGE_ERR_BAD_ARG) << "x1 < x0";
    EXPECT_EQ(vekHost_createView(-1, 0, 0, 1, 1), IMAGE_ERR_BAD_ARG);
    ASSERT_EQ(vekHost_createView(1, 10, 20, 12, 21), 0);  // 3 x 2
    vek::PixelPoint low, high;
    ASSERT_EQ(vek::host().views->contentCorners(&low, &high, 1, 1), 0);
    EXPECT_EQ(low.x, 10);
    EXPECT_EQ(high.y, 21);
    EXPECT_NE(vek::host().views->contentCorners(&low, &high, 2, 1), 0);

    const unsigned char r[] = {1, 2, 3, 4, 5}, g[] = {6, 7, 8, 9, 10}, b[] = {11, 12, 13, 14, 15};
    // The samples belong to x = 9 to 13 and the view holds 10 to 12, so the first and last are
    // dropped and 2, 3, 4 remain. Clipping on the left must also skip source samples, or the row
    // would start with 1.
    vek::host().views->drawClipRow(1, 9, 13, 21, r, g, b);   // wider than the view: clipped
    vek::host().views->drawClipRow(1, 11, 11, 20, r, g, b);  // one pixel of the lower row
    vek::host().views->drawClipRow(1, 10, 12, 22, r, g, b);  // above the view: nothing
    Bytes pixels(18);
    ImageSize size{};
    EXPECT_EQ(vekHost_getViewPixels(1, pixels.data(), 17, &size), IMAGE_ERR_BAD_ARG) << "too small";
    ASSERT_EQ(vekHost_getViewPixels(1, pixels.data(), pixels.size(), &size), 0);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
    // Each row is stored as its reds, then its greens, then its blues. y grows upwards, so row 21
    // comes first, followed by row 20, where only the middle pixel was drawn.
    EXPECT_EQ(pixels, (Bytes{2, 3, 4, 7, 8, 9, 12, 13, 14, 0, 1, 0, 0, 6, 0, 0, 11, 0}));
    vekHost_destroyView(1);
    EXPECT_EQ(vekHost_getViewPixels(1, nullptr, 0, &size), IMAGE_ERR_BAD_ARG);
}

TEST_F(DisplayHost, WindowsStoreClippedBytes) {
    EXPECT_EQ(vekHost_createWindow(0, 3, 0), nullptr);
    void *window = vekHost_createWindow(3, 2, 7);
    ASSERT_NE(window, nullptr);
    const unsigned char data[] = {1, 2, 3, 4, 5, 6};
    // The rectangle covers x = -1 to 1 and y = 1 to 2 in a 3 x 2 window. Column -1 and row 2 are
    // cut off, leaving 2 and 3 in row 1, and untouched bytes keep the fill value 7.
    vek::host().views->rasterDataDraw(window, {-1, 1, 1, 2}, data, 0, 0, 0, 0, 0);
    int notAWindow = 0;
    // An address that is not a window is ignored. Were this drawn into the real window, its first
    // byte would be 1 instead of 7.
    vek::host().views->rasterDataDraw(&notAWindow, {0, 0, 0, 0}, data, 0, 0, 0, 0, 0);
    Bytes bytes(6);
    ASSERT_EQ(vekHost_getWindowPixels(window, bytes.data(), bytes.size(), nullptr), 0);
    EXPECT_EQ(bytes, (Bytes{7, 7, 7, 2, 3, 7}));
    vekHost_destroyWindow(window);
    EXPECT_EQ(vekHost_getWindowPixels(window, bytes.data(), bytes.size(), nullptr), IMAGE_ERR_BAD_ARG);
}

TEST_F(DisplayHost, DialogCallsAreRecorded) {
    vek::DialogServices &d = *vek::host().dialogs;
    EXPECT_EQ(d.fetchString(2121), std::optional<std::string>("Cannot find image file %s"));
    EXPECT_EQ(d.fetchString(2405), std::optional<std::string>("File type cannot be displayed"));
    EXPECT_EQ(d.fetchString(1), std::nullopt);
    EXPECT_EQ(d.findDialog(-80, 0), nullptr);
    EXPECT_EQ(d.openDialog(0, -5), 0) << "only the display dialog exists";
    d.dialogState().fileName = "a.gif";
    ASSERT_NE(d.openDialog(0, -80), 0);
    void *open = d.findDialog(-80, 0);
    ASSERT_NE(open, nullptr);
    d.sendUserMessage(open, 0, "b.gif");
    d.openMessageBox(-97, "hello", 3);

    char name[4];
    EXPECT_EQ(vekHost_getDisplayDialog(name, sizeof name, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(name), "b.g") << "cut to the buffer";
    // Three fetches, two finds, two opens, one user message and one message box, recorded in call
    // order from index 0. Failed calls count too: index 2 is the fetch of string 1, which found
    // nothing and has an empty text.
    ASSERT_EQ(vekHost_dialogCallCount(), 9);
    VekHostDialogCall call{};
    ASSERT_EQ(vekHost_getDialogCall(8, &call), 0);
    EXPECT_EQ(call.kind, VEKHOST_CALL_MESSAGE_BOX);
    EXPECT_EQ(call.number, -97);
    EXPECT_EQ(call.style, 3);
    EXPECT_EQ(std::string(call.text), "hello");
    ASSERT_EQ(vekHost_getDialogCall(2, &call), 0);
    EXPECT_EQ(call.kind, VEKHOST_CALL_FETCH_STRING);
    EXPECT_EQ(std::string(call.text), "");
    EXPECT_EQ(vekHost_getDialogCall(9, &call), IMAGE_ERR_BAD_ARG);
    vekHost_resetDisplay();
    EXPECT_EQ(vekHost_dialogCallCount(), 0);
    EXPECT_EQ(vekHost_getDisplayDialog(nullptr, 0, nullptr, nullptr), 0);
}

TEST_F(DisplayHost, ScanFormatInvertsTheSignAndSwapsTheHalves) {
    struct Case {
        int32_t value;
        uint32_t stored;
    };
    // The sign bit is flipped first and the 16-bit halves are swapped after that: 0x12345678
    // becomes 0x92345678 and then 0x56789234.
    const Case cases[] = {{0, 0x00008000u}, {-1, 0xFFFF7FFFu}, {0x12345678, 0x56789234u}, {INT32_MIN, 0x00000000u}};
    for (const Case &c : cases) EXPECT_EQ(vek::host().designFile->toScanFormat(c.value), c.stored) << c.value;
}

TEST_F(DisplayHost, ElementListsKeepTheirBytes) {
    vek::DesignFileServices &f = *vek::host().designFile;
    // Bytes 2 and 3 hold, low byte first, the number of 16-bit words after the first four bytes.
    // The header is thus 4 + 2 * 2 = 8 bytes and the element 4 + 2 * 1 = 6, which makes the 14
    // bytes expected below.
    unsigned char header[8] = {1, 2, 2, 0, 5, 6, 7, 8};  // 2 words follow
    unsigned char element[6] = {9, 9, 1, 0, 3, 3};
    void *list = nullptr;
    ASSERT_EQ(f.newDescriptor(&list, nullptr, header), 0);
    ASSERT_EQ(f.appendElement(list, element), 0);
    EXPECT_EQ(vekHost_elementListValidated(list), 0);
    ASSERT_EQ(f.validate(list, 0), 0);
    EXPECT_EQ(vekHost_elementListValidated(list), 1);
    unsigned char bytes[14];
    EXPECT_EQ(vekHost_getElementBytes(list, nullptr, 0), 14);
    ASSERT_EQ(vekHost_getElementBytes(list, bytes, sizeof bytes), 14);
    EXPECT_EQ(Bytes(bytes, bytes + 14), (Bytes{1, 2, 2, 0, 5, 6, 7, 8, 9, 9, 1, 0, 3, 3}));
    vekHost_freeElementList(list);
    EXPECT_EQ(vekHost_getElementBytes(list, nullptr, 0), -1);
    EXPECT_EQ(vekHost_elementListValidated(header), -1);
    EXPECT_NE(f.appendElement(header, element), 0);
}

TEST_F(DisplayHost, ColourTablesAndActiveSettings) {
    vek::DesignFileServices &f = *vek::host().designFile;
    unsigned char table[768];
    ASSERT_EQ(f.getColorTable(table), 0);
    EXPECT_EQ(table[3 * 200 + 1], 200) << "a grey ramp";
    Bytes mine(768, 4);
    vekHost_setColorTable(mine.data());
    ASSERT_EQ(f.getColorTable(table), 0);
    EXPECT_EQ(Bytes(table, table + 768), mine);
    EXPECT_EQ(vekHost_getAttachedColorTable("T", table), IMAGE_ERR_BAD_ARG);
    // Makes the attached table differ from the one set above, so reading back the wrong one of the
    // two would show.
    mine[5] = 77;
    ASSERT_EQ(f.attachColorTable("T", mine.data()), 0);
    ASSERT_EQ(vekHost_getAttachedColorTable("T", table), 0);
    EXPECT_EQ(table[5], 77);
    vekHost_setActiveSettings(3, 0x8001, 0xA0B0C0D0u);
    const vek::ActiveSettings s = f.activeSettings();
    EXPECT_EQ(s.graphicGroup, 3);
    EXPECT_EQ(s.properties, 0x8001);
    EXPECT_EQ(s.symbology, 0xA0B0C0D0u);
}

// Without a host's display services every display entry point fails cleanly.
TEST(UnavailableDisplay, EntryPointsFailWithoutTheServices) {
    const vek::Host saved = vek::setHost({});
    vek::Host without = saved;
    without.screens = nullptr;
    without.views = nullptr;
    without.dialogs = nullptr;
    without.colors = nullptr;
    without.designFile = nullptr;
    // restoreHost takes the null services as they are. The next check still calls through screens,
    // so a null service has to be answered by a substitute, here one that reports no screens.
    vek::restoreHost(without);

    EXPECT_EQ(vek::host().screens->screenCount(), 0);
    const ImageRect rect{0, 0, 1, 1};
    unsigned char *image = nullptr;
    EXPECT_EQ(imageRUX_captureScreenMap(&image, &rect, 0), IMAGE_ERR_BAD_ARG);
    unsigned char r[256], g[256], b[256];
    int count = 0;
    EXPECT_EQ(imageRUX_getScreenPalette(r, g, b, &count, 0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_draw(0, "x.bmp"), IMAGE_ERROR);
    EXPECT_EQ(imageRUX_display("x.bmp", -1, 0), IMAGE_ERROR);
    const Bytes rgb(12, 0);
    const ImageSize size{2, 2};
    const double origin[3] = {0, 0, 0};
    void *list = nullptr;
    EXPECT_EQ(imageRUX_createRasterFromRGB(&list, rgb.data(), &size, origin, 1, 1, 1, 0, 0), IMAGE_ERROR);
    EXPECT_EQ(list, nullptr);
    // The host is shared by the whole process, so this line must be reached. The checks above are
    // EXPECT and not ASSERT, which would return early and leave later tests without display
    // services.
    vek::restoreHost(saved);
}

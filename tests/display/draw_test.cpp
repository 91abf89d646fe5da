/*
 * Checks drawing a picture file into a view and drawing raster bytes with a transparent value into
 * a window. Pictures are BMP files written by the library itself, and the expected pixels come
 * from its own reader asked for the view's size, so the main view test compares the drawing path
 * with the reading path. Watching services note each row or span and then forward it, so the
 * standalone host still ends up with the pixels that a test reads back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/display/display_services.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

class Drawing : public ::testing::Test {
protected:
    void SetUp() override { vekHost_resetDisplay(); }
    void TearDown() override { vekHost_resetDisplay(); }

    // A true-colour BMP file of w x h pixels, every pixel different.
    std::string writePicture(int w, int h) {
        Bytes rgb(size_t(3 * w * h));
        // 37 is odd, so the byte values run through all 256 before one repeats: 11, 48, 85 and so
        // on.
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + 11);
        const ImageSize size{w, h};
        const std::string path = dir_.path("picture.bmp");
        EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb.data(), 0), 0);
        return path;
    }

    static Bytes viewPixels(int view, ImageSize &size) {
        // The first call, without a buffer, yields the size; the second fills a buffer of 3 bytes
        // a pixel.
        EXPECT_EQ(vekHost_getViewPixels(view, nullptr, 0, &size), 0);
        Bytes rgb(size_t(3 * size.x * size.y));
        EXPECT_EQ(vekHost_getViewPixels(view, rgb.data(), rgb.size(), nullptr), 0);
        return rgb;
    }

    static Bytes readAt(const std::string &path, ImageSize size) {
        unsigned char *rgb = nullptr;
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, nullptr, path.c_str(), -1, &size, 0), 0);
        // Copied out so that the library's buffer can be freed here and callers hold no raw
        // pointer.
        Bytes out(rgb, rgb + 3 * size.x * size.y);
        ruxSystem_vekFree(rgb);
        return out;
    }

    TempDir dir_;
};

struct Row {
    int view, x0, x1, y;
};

class WatchedViews : public ForwardingViews {
public:
    std::vector<Row> rows;
    void drawClipRow(int v, int x0, int x1, int y, const unsigned char *r, const unsigned char *g,
                     const unsigned char *b) override {
        rows.push_back({v, x0, x1, y});
        ForwardingViews::drawClipRow(v, x0, x1, y, r, g, b);
    }
};

}  // namespace

TEST_F(Drawing, TheViewShowsTheFileReadAtTheViewsSize) {
    LeakCheck leaks;
    const std::string path = writePicture(6, 4);
    struct Case {
        const char *name;
        ImageRect content;
    };
    // Corners are inclusive: 10 to 16 by -20 to -16 is 7 x 5 pixels, and -3 to -1 by 7 to 8 is 3 x
    // 2.
    const Case cases[] = {
        {"the file's own size", {0, 0, 5, 3}},
        {"scaled up, away from the origin", {10, -20, 16, -16}},
        {"scaled down", {-3, 7, -1, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(vekHost_createView(3, c.content.x0, c.content.y0, c.content.x1, c.content.y1), 0);
        ASSERT_EQ(imageRUX_draw(3, path.c_str()), 0);
        ImageSize size{};
        const Bytes shown = viewPixels(3, size);
        EXPECT_EQ(size.x, c.content.x1 - c.content.x0 + 1);
        EXPECT_EQ(size.y, c.content.y1 - c.content.y0 + 1);
        EXPECT_EQ(shown, readAt(path, size));
    }
}

TEST_F(Drawing, RowsGoTopDownFromTheHighCorner) {
    const std::string path = writePicture(6, 4);
    ASSERT_EQ(vekHost_createView(2, 4, 10, 9, 12), 0);
    WatchedViews views;
    ASSERT_EQ(imageRUX_draw(2, path.c_str()), 0);
    ASSERT_EQ(views.rows.size(), 3u);
    for (size_t i = 0; i < views.rows.size(); ++i) {
        EXPECT_EQ(views.rows[i].view, 2);
        EXPECT_EQ(views.rows[i].x0, 4);
        EXPECT_EQ(views.rows[i].x1, 9);
        // The first row drawn lands on the largest y: 12, then 11, then 10. The file's four rows
        // are scaled to these three.
        EXPECT_EQ(views.rows[i].y, 12 - int(i));
    }
}

TEST_F(Drawing, FailuresAreReported) {
    LeakCheck leaks;
    const std::string path = writePicture(2, 2);
    EXPECT_EQ(imageRUX_draw(9, path.c_str()), IMAGE_ERROR) << "no such view";
    ASSERT_EQ(vekHost_createView(1, 0, 0, 3, 3), 0);
    const std::string missing = dir_.path("missing.bmp");
    unsigned char *rgb = nullptr;
    const int readStatus = imageRUX_readFileToRGB(&rgb, nullptr, missing.c_str(), -1, nullptr, 0);
    ASSERT_NE(readStatus, 0);
    // The reader's status comes through unchanged rather than as a general error.
    EXPECT_EQ(imageRUX_draw(1, missing.c_str()), readStatus);
    ImageSize size{};
    // 4 x 4 pixels of 3 bytes make 48, still zero because the failed read leaves nothing to draw.
    EXPECT_EQ(viewPixels(1, size), Bytes(48, 0)) << "nothing drawn";
}

namespace {

struct Span {
    ImageRect rect;
    Bytes data;
    intptr_t pass[4];
};

class WatchedWindows : public ForwardingViews {
public:
    std::vector<Span> spans;
    void rasterDataDraw(void *w, const ImageRect &r, const unsigned char *d, int z, intptr_t a, intptr_t b,
                        intptr_t c, intptr_t e) override {
        // Copies the bytes, since d need only be valid during the call. Taking x1 - x0 + 1 of them
        // assumes a span one row high.
        spans.push_back({r, Bytes(d, d + (r.x1 - r.x0 + 1)), {a, b, c, e}});
        ForwardingViews::rasterDataDraw(w, r, d, z, a, b, c, e);
    }
};

}  // namespace

TEST_F(Drawing, TransparentBytesLeaveTheWindowAsItWas) {
    void *window = vekHost_createWindow(8, 5, 9);
    ASSERT_NE(window, nullptr);
    const unsigned char T = 5;
    // Six bytes a row for columns 1 to 6, so byte i of a row belongs to column 1 + i. In the first
    // row bytes 1 and 2 go to columns 2 and 3, and byte 4 goes to column 5.
    const Bytes data = {
        T, 1, 2, T, 3, T,  // two spans
        T, T, T, T, T, T,  // nothing
        4, 4, 6, 6, 7, 7,  // one span of the whole row
    };
    const ImageRect rect{1, 2, 6, 4};
    WatchedWindows windows;
    vekWindow_transparentRasterDataDraw(window, &rect, data.data(), 0, 11, 22, 33, 44, T);

    ASSERT_EQ(windows.spans.size(), 3u);
    struct Want {
        ImageRect rect;
        Bytes data;
    };
    const Want want[] = {{{2, 2, 3, 2}, {1, 2}}, {{5, 2, 5, 2}, {3}}, {{1, 4, 6, 4}, {4, 4, 6, 6, 7, 7}}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Span &s = windows.spans[i];
        EXPECT_EQ((std::vector<int>{s.rect.x0, s.rect.y0, s.rect.x1, s.rect.y1}),
                  (std::vector<int>{want[i].rect.x0, want[i].rect.y0, want[i].rect.x1, want[i].rect.y1}));
        EXPECT_EQ(s.data, want[i].data);
        EXPECT_EQ((std::vector<intptr_t>(s.pass, s.pass + 4)), (std::vector<intptr_t>{11, 22, 33, 44}));
    }

    Bytes pixels(40);
    ImageSize size{};
    ASSERT_EQ(vekHost_getWindowPixels(window, pixels.data(), pixels.size(), &size), 0);
    // The window was made 8 x 5 and filled with 9; a 9 left inside the rectangle marks a
    // transparent byte.
    const Bytes expected = {
        9, 9, 9, 9, 9, 9, 9, 9,  //
        9, 9, 9, 9, 9, 9, 9, 9,  //
        9, 9, 1, 2, 9, 3, 9, 9,  //
        9, 9, 9, 9, 9, 9, 9, 9,  //
        9, 4, 4, 6, 6, 7, 7, 9,  //
    };
    EXPECT_EQ(pixels, expected);
    vekHost_destroyWindow(window);
}

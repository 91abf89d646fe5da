// JPEG through the exported reading and writing entry points.
#include <gtest/gtest.h>

#include <string>

#include "codecs/jpeg/jpeg_codec.h"
#include "tests/support/test_support.h"
#include "vekimage/io.h"
#include "tests/support/codec_calls.h"

namespace vek::jpeg {
namespace {

using test::Bytes;

// Small enough that the ramps of the picture never wrap: the largest values are 6 * 39 = 234 and
// 10 * 23 = 230, and the smallest of the third channel is 255 - 3 * 62 = 69.
constexpr int kWidth = 40, kHeight = 24;

Bytes picture() {
    Bytes planar(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Each row holds 40 red, then 40 green, then 40 blue bytes, so pixel x has its
            // channels at x, 40 + x and 80 + x.
            unsigned char *row = &planar[size_t(y) * kWidth * 3];
            row[x] = static_cast<unsigned char>(6 * x);
            row[kWidth + x] = static_cast<unsigned char>(10 * y);
            row[2 * kWidth + x] = static_cast<unsigned char>(255 - 3 * (x + y));
        }
    return planar;
}

// Owns the pixels a reader allocates and frees them with the size that the same reader filled in.
// Both must come from one call, and an object that was never filled frees nothing.
struct Image {
    unsigned char *pixels = nullptr;
    ImageSize size{0, 0};
    ~Image() {
        if (pixels) vekImage_freeImage(pixels, &size, IMAGEFORMAT_RGB);
    }
    // The caller gives the channels, as the object does not know them: 1 for a grey map, 3 for
    // true colour.
    Bytes bytes(int channels) const {
        return Bytes(pixels, pixels + size_t(size.x) * size_t(size.y) * size_t(channels));
    }
};

class JpegDispatchTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Bytes planar = picture();
    ImageSize size{kWidth, kHeight};

    // Writes the picture by calling the codec itself and returns the file's bytes, the reference
    // for what the dispatch writes. Each call overwrites direct.jpg.
    Bytes direct(int quality, int greyscale) {
        std::string p = dir.path("direct.jpg");
        EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, p.c_str(), IMAGEFILE_JPEG, planar.data(), &size, greyscale ? COLORMODE_GREYSCALE : COLORMODE_RGB, quality, 0), 0);
        return test::readFile(p);
    }
};

TEST_F(JpegDispatchTest, PlainWriteUsesQualityFifteenAndTheCallersModeForGrey) {
    std::string p = dir.path("plain.jpg");
    ASSERT_EQ(imageRUX_createFileFromRGB(p.c_str(), IMAGEFILE_JPEG, COLORMODE_RGB, &size, planar.data(), 0), 0);
    // The plain entry point takes no quality, so equal bytes are the way to see that it passes 15
    // to the codec.
    EXPECT_EQ(test::readFile(p), direct(15, 0));
    ASSERT_EQ(imageRUX_createFileFromRGB(p.c_str(), IMAGEFILE_JPEG, COLORMODE_GREYSCALE, &size, planar.data(), 0), 0);
    EXPECT_EQ(test::readFile(p), direct(15, 1));
}

TEST_F(JpegDispatchTest, ExtendedWritePassesTheCallersQuality) {
    std::string p = dir.path("ext.jpg");
    // What the codec makes of 0 or 95 does not matter here: direct() gets the same number, so only
    // a change made on the way would show.
    for (int quality : {0, 60, 90, 95}) {
        SCOPED_TRACE(quality);
        ASSERT_EQ(imageRUX_extCreateFileFromRGB(p.c_str(), IMAGEFILE_JPEG, COLORMODE_RGB, &size, planar.data(),
                                                quality, 0),
                  0);
        EXPECT_EQ(test::readFile(p), direct(quality, 0));
    }
}

TEST_F(JpegDispatchTest, ReadsByExtensionAndTurnsGreyMapsIntoRgb) {
    for (int greyscale : {0, 1}) {
        SCOPED_TRACE(greyscale);
        std::string p = dir.path("picture.jpg");
        test::writeFile(p, direct(80, greyscale));

        ImageSize infoSize{0, 0};
        // Origin starts at 9 so that the 0 expected below must have been set by the call.
        int mode = 0, origin = 9;
        ASSERT_EQ(imageRUX_readFileInfo(&infoSize, &mode, &origin, p.c_str(), -1), 0);
        EXPECT_EQ(infoSize.x, kWidth);
        EXPECT_EQ(infoSize.y, kHeight);
        EXPECT_EQ(mode, greyscale ? COLORMODE_GREYSCALE : COLORMODE_RGB);
        EXPECT_EQ(origin, 0);

        Image own;
        unsigned char r[256], g[256], b[256];
        int count = -1;
        ASSERT_EQ(test::callMap(jfif_readFileToRGB, &own.pixels, &own.size, r, g, b, &count, p.c_str(), IMAGEFILE_JPEG, 0, 0), 0);
        // The codec returns a grey file as a map with 256 entries and a colour file as RGB with
        // none, which decides how many bytes a pixel takes.
        ASSERT_EQ(count, greyscale ? 256 : 0);
        Bytes expected;
        if (!greyscale) {
            expected = own.bytes(3);
        } else {
            // Each grey row becomes three equal planes.
            Bytes grey = own.bytes(1);
            // A grey row of 40 bytes is appended three times before the next row follows, giving
            // the row-planar layout of the dispatch.
            for (int y = 0; y < kHeight; ++y)
                for (int plane = 0; plane < 3; ++plane)
                    expected.insert(expected.end(), grey.begin() + y * kWidth, grey.begin() + (y + 1) * kWidth);
        }

        Image viaDispatch;
        ASSERT_EQ(imageRUX_readFileToRGB(&viaDispatch.pixels, &viaDispatch.size, p.c_str(), -1, nullptr, 0), 0);
        EXPECT_EQ(viaDispatch.size.x, kWidth);
        EXPECT_EQ(viaDispatch.size.y, kHeight);
        EXPECT_EQ(viaDispatch.bytes(3), expected);
    }
}

}  // namespace
}  // namespace vek::jpeg

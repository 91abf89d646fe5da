// CMYK and YCCK JPEG files read as true colour: from ImageMagick and from libjpeg itself (plain
// CMYK, YCCK, with and without Adobe's marker, progressive), against djpeg's and ImageMagick's
// decodings. The codec test kit runs on libjpeg's kinds too (jpeg_kit_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codecs/jpeg/jpeg_codec.h"
#include "core/bytes.h"
#include "tests/codecs/jpeg/jpeg_variants.h"
#include "tests/support/reader_checks.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;

namespace {

// Through the using-directive, jpeg:: here means vek::test::jpeg, the test helpers; the codec's
// namespace is written out as vek::jpeg.
constexpr int kWidth = jpeg::kSeparatedWidth, kHeight = jpeg::kSeparatedHeight;

// An encoder error does not come back as false: separatedJpeg uses jpeg_std_error, whose default
// handler ends the process.
bool writeSeparated(const std::string &path, J_COLOR_SPACE space, bool adobe, bool progressive) {
    writeFile(path, jpeg::separatedJpeg(space, adobe, progressive));
    return true;
}

// The -1 defaults mark values the reader did not set, which 0 could not do for count, since 0 is
// the result for true colour.
struct Decoded {
    int status = 0;
    bool handed = false;
    ImageSize size{-1, -1};
    int count = -1;
    Bytes rgb;  // row-planar
};

// Reads through jfif_readFileToRGB, which delivers row-planar true colour, copies the picture out
// and releases it, so callers have nothing to free. On failure the reader must have cleared its
// image pointer, and rgb stays empty.
Decoded decode(const std::string &path, int stop = 0) {
    Decoded d;
    unsigned char *image = reinterpret_cast<unsigned char *>(&d);  // must be cleared on failure
    unsigned char red[256], green[256], blue[256];
    d.status = vek::test::callMap(vek::jpeg::jfif_readFileToRGB, &image, &d.size, red, green, blue, &d.count, path.c_str(), IMAGEFILE_JPEG, 0, stop);
    if (d.status != 0) {
        EXPECT_EQ(image, nullptr) << d.status;
        return d;
    }
    d.handed = image != nullptr;
    d.rgb.assign(image, image + size_t(d.size.x) * size_t(d.size.y) * 3);
    vekImage_freeImage(image, &d.size, IMAGEFORMAT_RGB);
    return d;
}

// djpeg's PPM of a file (it converts CMYK to RGB itself), pixel-interleaved; empty on failure.
Bytes djpegRgb(const std::string &path) {
    std::string out;
    if (run("djpeg -pnm " + shellQuote(path) + " 2>/dev/null", &out) != 0) return {};
    // The whole header is matched, so a P5 file or another size also yields an empty result. The
    // callers notice that by a size or equality check.
    const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    if (out.compare(0, head.size(), head) != 0) return {};
    return Bytes(out.begin() + ptrdiff_t(head.size()), out.end());
}

// Only the common length is compared, and an empty buffer gives 0, so a small result does not show
// that the sizes match.
int largestDifference(const Bytes &a, const Bytes &b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

using SeparatedFile = jpeg::SeparatedKind;
// A reference to the array, not a pointer, keeps its length for the range-for loops.
constexpr const auto &kSeparated = jpeg::kSeparatedKinds;

}  // namespace

TEST(JpegVariants, SeparatedFilesReadAsDjpegConvertsThem) {
    VEK_REQUIRE_PEER("djpeg");
    TempDir dir;
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
        const std::string path = dir.path("s.jpg");
        ASSERT_TRUE(writeSeparated(path, s.space, s.adobe, s.progressive));
        ImageSize size{};
        int mode = 0;
        EXPECT_EQ(vek::test::callInfo(vek::jpeg::jfif_readFileInfo, &size, &mode, nullptr, path.c_str(), IMAGEFILE_JPEG), 0);
        EXPECT_EQ(mode, COLORMODE_RGB);
        EXPECT_EQ(size.x, kWidth);
        EXPECT_EQ(size.y, kHeight);
        Decoded d = decode(path);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.count, 0);
        const Bytes peer = djpegRgb(path);
        ASSERT_EQ(peer.size(), size_t(kWidth) * kHeight * 3);
        EXPECT_EQ(planarToInterleaved(d.rgb, kWidth, kHeight), peer);
        // Through the dispatch: the same true colour.
        unsigned char *rgb = nullptr;
        // The dispatch gets -1 where other calls name IMAGEFILE_JPEG, and still has to return the
        // pixels that the direct call gave.
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), 0);
        EXPECT_EQ(Bytes(rgb, rgb + d.rgb.size()), d.rgb);
        vekImage_freeImage(rgb, &size, IMAGEFORMAT_RGB);
    }
}

TEST(JpegVariants, ConversionIsInkTimesBlackOnTheInvertedValues) {
    // Without loss the decoded samples are the ones written; a flat picture keeps them exact.
    TempDir dir;
    const std::string path = dir.path("flat.jpg");
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    // 16 x 8 pixels make two 8 x 8 blocks per component, with no partial block to pad.
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so it has to come after the input fields and before
    // the calls that adjust its choices.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
    // Quality 100 brings each quantiser step to 1. A flat block of 200 has the single term 8 *
    // (200 - 128) = 576, a whole number, so it is stored without rounding.
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Stored C, M, Y, K = 200, 100, 255, 128: red = 200 * 128 / 255 = 100.39, green 50.2, blue 128.
    std::vector<JSAMPLE> row(16 * 4);
    for (int x = 0; x < 16; ++x) row[size_t(4 * x)] = 200, row[size_t(4 * x + 1)] = 100, row[size_t(4 * x + 2)] = 255,
                                  row[size_t(4 * x + 3)] = 128;
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Closing flushes the buffered output, so it must precede the read.
    std::fclose(f);
    Decoded d = decode(path);
    ASSERT_EQ(d.status, 0);
    for (int y = 0; y < 8; ++y) {
        // A decoded row takes 3 * 16 = 48 bytes: red from 0, green from 16 and blue from 32.
        const unsigned char *r = &d.rgb[size_t(y) * 48];
        for (int x = 0; x < 16; ++x) {
            // The margin of 1 accepts either rounding of 100.39 and 50.2. Blue is stored at 255,
            // no ink, so black alone decides it: 255 * 128 / 255 = 128.
            EXPECT_NEAR(r[x], 100, 1);
            EXPECT_NEAR(r[16 + x], 50, 1);
            EXPECT_NEAR(r[32 + x], 128, 1);
        }
    }
}

TEST(JpegVariants, ReadsImageMagicksCmykWithinOneLevelOfItsOwnDecoding) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("djpeg");
    TempDir dir;
    const std::string path = dir.path("magick.jpg");
    ASSERT_EQ(run("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                  " plasma:fractal -seed 4 -colorspace CMYK " + shellQuote(path)),
              0);
    ImageSize size{};
    int mode = 0;
    ASSERT_EQ(vek::test::callInfo(vek::jpeg::jfif_readFileInfo, &size, &mode, nullptr, path.c_str(), IMAGEFILE_JPEG), 0);
    EXPECT_EQ(mode, COLORMODE_RGB);
    Decoded d = decode(path);
    ASSERT_EQ(d.status, 0);
    const Bytes ours = planarToInterleaved(d.rgb, kWidth, kHeight);
    PeerImage magick;
    ASSERT_TRUE(magickDecode(path, magick));
    ASSERT_EQ(magick.rgb.size(), ours.size());
    // ImageMagick does the conversion with its own arithmetic, so a rounding difference of one
    // level is allowed; djpeg has to match exactly.
    EXPECT_LE(largestDifference(ours, magick.rgb), 1);
    EXPECT_EQ(ours, djpegRgb(path));
    // And libjpeg's own separated files as ImageMagick decodes them.
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
        // The same path is reused, so from here on it no longer holds ImageMagick's file.
        ASSERT_TRUE(writeSeparated(path, s.space, s.adobe, s.progressive));
        Decoded ls = decode(path);
        ASSERT_EQ(ls.status, 0);
        ASSERT_TRUE(magickDecode(path, magick));
        EXPECT_LE(largestDifference(planarToInterleaved(ls.rgb, kWidth, kHeight), magick.rgb), 1);
    }
}

TEST(JpegVariants, ASeparatedHeaderClaimingAHugePictureCostsNothing) {
    TempDir dir;
    const std::string path = dir.path("huge.jpg");
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(writeSeparated(path, s.space, s.adobe, s.progressive));
        Bytes file = readFile(path);
        // Looks for the first frame header, FF C0 for baseline or FF C2 for progressive. After the
        // two marker bytes come a two-byte length and one byte of precision, which puts the height
        // at i + 5 and the width at i + 7; the bound i + 8 keeps the last byte written inside the
        // file.
        for (size_t i = 0; i + 8 < file.size(); ++i)
            if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
                // 60000 is below libjpeg's limit of 65500, so the size alone does not make the
                // header invalid. As true colour the picture would need 60000 * 60000 * 3 = 10.8
                // billion bytes.
                vek::putBe16(&file[i + 5], 60000);
                vek::putBe16(&file[i + 7], 60000);
                break;
            }
        writeFile(path, file);
        LeakCheck leaks;
        LargestRequest memory;
        Decoded d = decode(path);
        EXPECT_NE(d.status, 0);
        // The limit of 4 MiB is far below the size claimed, so the reader can't have reserved the
        // whole picture on the header's word.
        EXPECT_LT(memory.largest, size_t(4) << 20);
    }
}

// Found by fuzzing: a YCCK file coded arithmetically, claiming 55561 x 15359 pixels, whose data end
// at a marker after a few bytes. The arithmetic decoder would go on decoding zeros row after row,
// growing the picture past a gigabyte; the read ends at the marker instead.
TEST(JpegVariants, ArithmeticSeparatedDataEndingAtAMarkerAreCorrupt) {
    const Bytes file = {
    0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xE0, 0x4A, 0x00, 0x10, 0x46, 0x49, 0x46, 0x26, 0x8A, 0x00, 0x00, 0xB0, 0x00, 0x00, 0x01, 0x06, 0x00, 0xFF, 0xDB,
    0x00, 0x43, 0x00, 0x03, 0x02, 0x69, 0x31, 0xC3, 0xF0, 0xA8, 0x24, 0xD8, 0xDB, 0xE0, 0x00, 0x1F, 0x00, 0x27, 0x00, 0xEE,
    0x00, 0x0E, 0x41, 0x64, 0x6F, 0x62, 0x65, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03,
    0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x02, 0x02, 0x03, 0x03, 0x0C, 0x0F, 0x0C, 0x0A, 0x0B, 0x0E, 0x0B, 0x09, 0x09,
    0x0D, 0x11, 0x0D, 0x0E, 0x0F, 0x10, 0x10, 0x11, 0x10, 0x0A, 0x0C, 0x12, 0x13, 0x12, 0x10, 0x13, 0x0F, 0x10, 0x10, 0x10,
    0xFF, 0xDB, 0x00, 0x43, 0x01, 0x03, 0x03, 0x03, 0x04, 0x03, 0x04, 0x08, 0x04, 0x04, 0x08, 0x10, 0x0B, 0x09, 0x0B, 0x10,
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0xFF, 0xC9, 0x00, 0x14, 0x08, 0x3B, 0xFF, 0xD9, 0x09, 0x04, 0x01,
    0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0x04, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE,
    0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE,
    0xBE, 0xE0, 0x65, 0x3D, 0x7B, 0xE3, 0xAF, 0x15, 0xA3, 0x1D, 0xDF, 0x88, 0xB5, 0x1B, 0x78, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE,
    0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0x00, 0x1C, 0x11, 0x00, 0x00, 0x06, 0x03,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x18, 0x91, 0xE1, 0x06, 0x53,
    0x54, 0x5B, 0xFF, 0xDA, 0x00, 0x0E, 0x04, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x04, 0x00, 0x00, 0x3F, 0x00, 0xAD, 0x46,
    0x94, 0xB1, 0xB5, 0xD2, 0x46, 0x1E, 0x0D, 0x33, 0x65, 0xF2, 0x01, 0x03, 0x03, 0x03, 0x04, 0x03, 0x04, 0x1C, 0x1C, 0x28,
    0x36, 0x29, 0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x3D, 0xFF, 0xD9, 0x3C, 0x2E, 0x36, 0x27, 0x34, 0xFF, 0xD0, 0x32,
    0xFF, 0xC8, 0x00, 0x0B, 0x08, 0x00, 0x07, 0x00, 0x0D, 0x01, 0x01, 0x11, 0x00, 0x50, 0x72, 0x00, 0x00, 0x95, 0x4E, 0xAC,
    0xFF, 0x66, 0x3B, 0x73, 0xD9, 0x96, 0xD8, 0xC2, 0x8B, 0xFD, 0xFD, 0xFD, 0xF6, 0x02, 0x02, 0x03, 0x03, 0x03, 0x11, 0x01,
    0xFF, 0xC4, 0x00, 0x15, 0x00, 0x00, 0x00, 0x07, 0x66, 0xFF, 0xC4, 0x00,
    };
    TempDir dir;
    const std::string path = dir.path("found.jpg");
    writeFile(path, file);
    LeakCheck leaks;
    // One measure spans both reads below, direct and through the dispatch, so the limit at the end
    // holds for the two of them.
    LargestRequest memory;
    Decoded d = decode(path);
    EXPECT_EQ(d.status, IMAGE_ERR_CORRUPT);
    unsigned char *rgb = nullptr;
    ImageSize size{};
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_JPEG, nullptr, 0), IMAGE_ERR_CORRUPT);
    EXPECT_EQ(rgb, nullptr);
    // 8 MiB stands against 55561 * 15359 * 3, about 2.56 billion, bytes that the claimed size
    // would take as true colour.
    EXPECT_LT(memory.largest, size_t(8) << 20);
}

// CMYK and YCCK JPEG files read as true colour: from ImageMagick and from libjpeg itself (plain
// CMYK, YCCK, with and without Adobe's marker, progressive), against djpeg's and ImageMagick's
// decodings; and the damage, memory and stop checks on such files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "codecs/jpeg/jpeg_codec.h"
#include "core/bytes.h"
#include "tests/support/reader_checks.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

constexpr int kWidth = 37, kHeight = 29;  // partial MCUs in both directions

// Ink of pixel (x, y), 0..255 per channel: four smooth ramps and a hard edge.
std::array<int, 4> ink(int x, int y) {
    return {255 * x / (kWidth - 1), 255 * y / (kHeight - 1), (x + y) % 2 ? 200 : 30, x > kWidth / 2 ? 90 : 0};
}

// A four-component file written by libjpeg from the ink above, stored inverted as Adobe's
// programs store it (255 = no ink).
bool writeSeparated(const std::string &path, J_COLOR_SPACE space, bool adobeMarker, bool progressive) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, space);
    c.write_Adobe_marker = adobeMarker;
    jpeg_set_quality(&c, 92, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(kWidth) * 4);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 4; ++k) row[size_t(4 * x + k)] = JSAMPLE(255 - ink(x, int(c.next_scanline))[size_t(k)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

struct Decoded {
    int status = 0;
    bool handed = false;
    ImageSize size{-1, -1};
    int count = -1;
    Bytes rgb;  // row-planar
};

Decoded decode(const std::string &path, int stop = 0) {
    Decoded d;
    unsigned char *image = reinterpret_cast<unsigned char *>(&d);  // must be cleared on failure
    unsigned char red[256], green[256], blue[256];
    d.status = vek::jpeg::jfif_readFileToRGB(&image, &d.size, red, green, blue, &d.count, path.c_str(), stop);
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
    const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    if (out.compare(0, head.size(), head) != 0) return {};
    return Bytes(out.begin() + ptrdiff_t(head.size()), out.end());
}

int largestDifference(const Bytes &a, const Bytes &b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// The separated files of the kinds other programs write.
struct SeparatedFile {
    const char *name;
    J_COLOR_SPACE space;
    bool adobe, progressive;
};
constexpr SeparatedFile kSeparated[] = {
    {"CMYK", JCS_CMYK, true, false},
    {"YCCK", JCS_YCCK, true, false},
    {"CMYK without Adobe's marker", JCS_CMYK, false, false},
    {"progressive YCCK", JCS_YCCK, true, true},
};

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
        EXPECT_EQ(vek::jpeg::jfif_readFileInfo(&size, &mode, path.c_str()), 0);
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
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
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
    std::fclose(f);
    Decoded d = decode(path);
    ASSERT_EQ(d.status, 0);
    for (int y = 0; y < 8; ++y) {
        const unsigned char *r = &d.rgb[size_t(y) * 48];
        for (int x = 0; x < 16; ++x) {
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
    ASSERT_EQ(vek::jpeg::jfif_readFileInfo(&size, &mode, path.c_str()), 0);
    EXPECT_EQ(mode, COLORMODE_RGB);
    Decoded d = decode(path);
    ASSERT_EQ(d.status, 0);
    const Bytes ours = planarToInterleaved(d.rgb, kWidth, kHeight);
    PeerImage magick;
    ASSERT_TRUE(magickDecode(path, magick));
    ASSERT_EQ(magick.rgb.size(), ours.size());
    EXPECT_LE(largestDifference(ours, magick.rgb), 1);
    EXPECT_EQ(ours, djpegRgb(path));
    // And libjpeg's own separated files as ImageMagick decodes them.
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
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
        for (size_t i = 0; i + 8 < file.size(); ++i)
            if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
                vek::putBe16(&file[i + 5], 60000);
                vek::putBe16(&file[i + 7], 60000);
                break;
            }
        writeFile(path, file);
        LeakCheck leaks;
        LargestRequest memory;
        Decoded d = decode(path);
        EXPECT_NE(d.status, 0);
        EXPECT_LT(memory.largest, size_t(4) << 20);
    }
}

// ---- Damage, memory and stops on separated files (the codec test kit's checks, by hand).

TEST(JpegVariantsRobustness, TruncationsAndFlipsGiveAStatusAndNothingOnFailure) {
    TempDir dir;
    const std::string path = dir.path("d.jpg");
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(writeSeparated(path, s.space, s.adobe, s.progressive));
        const Bytes valid = readFile(path);
        LeakCheck leaks;
        auto check = [&](const Bytes &damaged) {
            std::remove(path.c_str());
            writeFile(path, damaged);
            LargestRequest memory;
            Decoded d = decode(path);
            EXPECT_TRUE(d.status == 0 || d.status == IMAGE_ERR_CORRUPT || d.status == IMAGE_ERR_NO_MEMORY) << d.status;
            if (d.status == 0) {
                EXPECT_TRUE(d.handed);
            }
            EXPECT_LT(memory.largest, size_t(8) << 20);
            const int info = vek::jpeg::jfif_readFileInfo(nullptr, nullptr, path.c_str());
            EXPECT_TRUE(info == 0 || info == IMAGE_ERR_CORRUPT || info == IMAGE_ERROR) << info;
        };
        // Every fourth length keeps the run short; flips everywhere.
        for (size_t n = 0; n < valid.size(); n += 4) check(Bytes(valid.begin(), valid.begin() + ptrdiff_t(n)));
        forEachByteFlip(valid, 300, 77, check);
    }
}

TEST(JpegVariantsRobustness, AllocationFailuresReleaseEverything) {
    TempDir dir;
    const std::string path = dir.path("m.jpg");
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(writeSeparated(path, s.space, s.adobe, s.progressive));
        const Decoded whole = decode(path);
        ASSERT_EQ(whole.status, 0);
        exhaustAllocations([&] {
            Decoded d = decode(path);
            if (d.status == 0) {
                EXPECT_EQ(d.rgb, whole.rgb);
            }
            return d.status;
        });
    }
}

TEST(JpegVariantsRobustness, AStopAtEveryPollIsCorruptAndHandsNothing) {
    TempDir dir;
    const std::string path = dir.path("s.jpg");
    for (const SeparatedFile &s : kSeparated) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(writeSeparated(path, s.space, s.adobe, s.progressive));
        StopFunction never;
        ASSERT_EQ(decode(path, never.id()).status, 0);
        ASSERT_GT(never.calls(), 1);
        for (int stopAt = 0; stopAt < never.calls(); ++stopAt) {
            LeakCheck leaks;
            StopFunction stop(stopAt, 1);
            EXPECT_EQ(decode(path, stop.id()).status, IMAGE_ERR_CORRUPT);
            EXPECT_EQ(stop.calls(), stopAt + 1);
        }
    }
}

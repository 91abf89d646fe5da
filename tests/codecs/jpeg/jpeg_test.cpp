/*
 * Checks the JPEG reader, info function and writer, partly against the cjpeg and djpeg tools. Test
 * pictures start as row-planar RGB and go either through cjpeg, once interleaved into a PNM file,
 * or through the codec's own writer. The resulting files are decoded by the codec, by djpeg or by
 * both, and pixels or whole files are compared. The codec works on row-planar samples and PNM on
 * interleaved ones, so colour pixels need a conversion before they can be compared.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "core/codec.h"
#include "tests/support/codec_kit.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

namespace vek::jpeg {
namespace {

using test::Bytes;

// A smooth colour picture in row-planar RGB: gradients with a soft diagonal wave.
Bytes smoothPicture(int w, int h) {
    Bytes planar(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each picture row holds w red samples, then w green, then w blue. At w = 45 a row
            // takes 135 bytes, so the green of pixel (2, 1) is at 135 + 45 + 2 = 182.
            unsigned char *row = &planar[size_t(y) * size_t(w) * 3];
            // The values stay inside 0..255, so the casts don't wrap: at 45 x 37 red runs from 40
            // to 206 and green from 30 to 205, while blue swings at most 60 around 128.
            row[x] = static_cast<unsigned char>(40 + 170 * x / w);
            row[w + x] = static_cast<unsigned char>(30 + 180 * y / h);
            row[2 * w + x] = static_cast<unsigned char>(128 + 60 * std::sin((x + y) / 9.0));
        }
    return planar;
}

// Writes pixel-interleaved RGB (3 channels) or grey (1 channel) as binary PNM.
void writePnm(const std::string &path, const Bytes &pixels, int w, int h, int channels) {
    std::string header = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    test::writeFile(path, file);
}

struct Pnm {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
};

// Reads the binary PNM (P5 or P6, maxval 255) that djpeg writes.
bool readPnm(const std::string &path, Pnm &out) {
    Bytes file = test::readFile(path);
    size_t pos = 0;
    // Returns the next header word, skipping whitespace and # comments before it, or an empty
    // string at the end of the file. The whitespace that ends a word is left unread: after the 255
    // the samples begin one byte further on, and skipping more could swallow samples that happen
    // to equal a space or newline.
    auto token = [&]() {
        std::string t;
        while (pos < file.size()) {
            char c = char(file[pos]);
            if (c == '#') {
                while (pos < file.size() && file[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6") return false;
    out.channels = magic == "P5" ? 1 : 3;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    if (token() != "255") return false;
    ++pos;  // the single whitespace byte before the samples
    out.pixels.assign(file.begin() + std::ptrdiff_t(pos), file.end());
    // An exact match is required, so a cut-off file and one with trailing bytes both fail. A 45 x
    // 37 colour picture needs 45 * 37 * 3 = 4995 bytes.
    return out.pixels.size() == size_t(out.width) * size_t(out.height) * size_t(out.channels);
}

bool djpeg(const std::string &jpeg, Pnm &out) {
    std::string pnm = jpeg + ".pnm";
    if (test::run("djpeg -pnm -outfile " + test::shellQuote(pnm) + " " + test::shellQuote(jpeg) + " 2>/dev/null") != 0)
        return false;
    return readPnm(pnm, out);
}

// The options go into the command unquoted so that the shell splits them into separate switches,
// as in -sample 2x1 -quality 20; only the two paths are quoted.
bool cjpeg(const std::string &pnm, const std::string &options, const std::string &jpeg) {
    return test::run("cjpeg " + options + " -outfile " + test::shellQuote(jpeg) + " " + test::shellQuote(pnm) +
                     " 2>/dev/null") == 0;
}

// Peak signal-to-noise ratio in dB. The loop runs over a's length, so b must be at least as long.
// Identical buffers would divide by zero, hence the fixed 99. A mean squared error of 65.025 gives
// 65025 / 65.025 = 1000, which is 30 dB.
double psnr(const Bytes &a, const Bytes &b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The reader's result, copied out (the image released); nothing is handed on failure.
using Decoded = test::kit::Image;
// Colour files go through the map entry too: a count of 0 then means row-planar true colour, and
// 256 a grey palette with one index per pixel. A nonzero stop is the id of a StopFunction.
void decode(Decoded &d, const std::string &path, int stop = 0) {
    d = test::kit::readMap(codec, IMAGEFILE_JPEG, path, 0, stop);
}

// Neither side is a multiple of 8 or 16: 45 = 2 * 16 + 13 and 37 = 2 * 16 + 5, so the last blocks
// need padding with subsampled and with full-resolution chroma.
constexpr int kWidth = 45, kHeight = 37;  // partial MCUs in both directions

class JpegTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path(const std::string &name) const { return dir.path(name); }

    // A JPEG written by cjpeg from the smooth picture (or its grey version when grey).
    std::string peerJpeg(const std::string &name, const std::string &options, bool grey = false) {
        Bytes planar = smoothPicture(kWidth, kHeight);
        Bytes rgb = test::planarToInterleaved(planar, kWidth, kHeight);
        std::string pnm = path(name + (grey ? ".pgm" : ".ppm"));
        if (grey) {
            Bytes g(size_t(kWidth) * kHeight);
            for (size_t i = 0; i < g.size(); ++i) g[i] = rgb[3 * i + 1];
            writePnm(pnm, g, kWidth, kHeight, 1);
        } else {
            writePnm(pnm, rgb, kWidth, kHeight, 3);
        }
        std::string jpeg = path(name + ".jpg");
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns a string. When cjpeg fails, the path still comes back
        // and the test goes on.
        EXPECT_TRUE(cjpeg(pnm, options, jpeg));
        return jpeg;
    }

    // The buffer must hold w * h * 3 row-planar samples for greyscale output too, since the writer
    // forms the grey from the colours itself.
    std::string ours(const std::string &name, int quality, int greyscale, const Bytes &planar, int w = kWidth,
                     int h = kHeight) {
        std::string p = path(name);
        ImageSize size{w, h};
        EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, p.c_str(), IMAGEFILE_JPEG, planar.data(), &size, greyscale ? COLORMODE_GREYSCALE : COLORMODE_RGB, quality, 0), 0);
        return p;
    }
};

TEST_F(JpegTest, InfoReaderReportsSizeAndMode) {
    VEK_REQUIRE_PEER("cjpeg");
    VEK_REQUIRE_PEER("convert");
    std::string colour = peerJpeg("colour", "");
    std::string grey = peerJpeg("grey", "", true);
    std::string cmyk = path("cmyk.jpg");
    ASSERT_EQ(test::run("convert " + test::shellQuote(colour) + " -colorspace CMYK " + test::shellQuote(cmyk)), 0);
    std::string notJpeg = path("not.jpg");
    // These bytes hold no FF D8 start marker, so the file opens but is not a JPEG, which separates
    // IMAGE_ERR_CORRUPT from the missing file's IMAGE_ERR_CANNOT_OPEN.
    test::writeFile(notJpeg, Bytes(200, 0x42));

    struct Case {
        const char *name;
        std::string file;
        int status, mode;
    };
    const Case cases[] = {
        {"colour", colour, 0, COLORMODE_RGB},
        {"greyscale", grey, 0, COLORMODE_GREYSCALE},
        {"cmyk", cmyk, 0, COLORMODE_RGB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageSize size{0, 0};
        int mode = -1;
        EXPECT_EQ(test::callInfo(jfif_readFileInfo, &size, &mode, nullptr, c.file.c_str(), IMAGEFILE_JPEG), c.status);
        EXPECT_EQ(size.x, kWidth);
        EXPECT_EQ(size.y, kHeight);
        EXPECT_EQ(mode, c.mode);
        // Both outputs are optional.
        EXPECT_EQ(test::callInfo(jfif_readFileInfo, nullptr, nullptr, nullptr, c.file.c_str(), IMAGEFILE_JPEG), c.status);
        EXPECT_EQ(test::callInfo(jfif_readFileInfo, nullptr, &mode, nullptr, c.file.c_str(), IMAGEFILE_JPEG), c.status);
    }
    ImageSize size{0, 0};
    EXPECT_EQ(test::callInfo(jfif_readFileInfo, &size, nullptr, nullptr, notJpeg.c_str(), IMAGEFILE_JPEG), IMAGE_ERR_CORRUPT);
    EXPECT_EQ(test::callInfo(jfif_readFileInfo, &size, nullptr, nullptr, path("missing.jpg").c_str(), IMAGEFILE_JPEG), IMAGE_ERR_CANNOT_OPEN);

    Decoded d;
    decode(d, notJpeg);
    EXPECT_EQ(d.status, IMAGE_ERR_CORRUPT);
    // CMYK is read as true colour.
    Decoded separated;
    decode(separated, cmyk);
    EXPECT_EQ(separated.status, 0);
    EXPECT_EQ(separated.count, 0);
    Decoded missing;
    decode(missing, path("missing.jpg"));
    EXPECT_EQ(missing.status, IMAGE_ERR_CANNOT_OPEN);
}

// Same libjpeg defaults (islow IDCT, fancy upsampling) as djpeg: the pixels must match exactly.
TEST_F(JpegTest, PeerFilesReadToThePeersPixels) {
    VEK_REQUIRE_PEER("cjpeg");
    VEK_REQUIRE_PEER("djpeg");
    struct Case {
        const char *name;
        std::string options;
        bool grey;
    };
    const Case cases[] = {
        {"colour 4:2:0", "", false},
        {"colour 4:4:4", "-sample 1x1", false},
        {"colour 4:2:2 low quality", "-sample 2x1 -quality 20", false},
        {"progressive", "-progressive", false},
        {"restart markers", "-restart 1", false},
        {"rgb colour space", "-rgb", false},
        {"grey from rgb", "-grayscale", false},
        {"grey from pgm", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string jpeg = peerJpeg("peer", c.options, c.grey);
        Pnm peer;
        ASSERT_TRUE(djpeg(jpeg, peer));
        Decoded d;
        decode(d, jpeg);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.size.x, kWidth);
        EXPECT_EQ(d.size.y, kHeight);
        // The branch follows what djpeg produced, not c.grey: with -grayscale the input is a
        // colour PPM and c.grey is false, yet the JPEG has one component and djpeg writes a P5.
        if (peer.channels == 1) {
            ASSERT_EQ(d.count, 256);
            // The palette must be the identity. Only then are the map's indexes themselves the
            // grey levels, so that they can be compared with djpeg's samples directly.
            for (int i = 0; i < 256; ++i) {
                ASSERT_EQ(d.red[i], i);
                ASSERT_EQ(d.green[i], i);
                ASSERT_EQ(d.blue[i], i);
            }
            EXPECT_EQ(d.pixels, peer.pixels);
        } else {
            EXPECT_EQ(d.count, 0);
            EXPECT_EQ(d.pixels, test::interleavedToPlanar(peer.pixels, kWidth, kHeight));
        }
    }
}

TEST_F(JpegTest, WrittenFilesDecodeWithThePeer) {
    VEK_REQUIRE_PEER("djpeg");
    const int w = 96, h = 80;
    Bytes planar = smoothPicture(w, h);
    std::string jpeg = ours("smooth.jpg", 75, 0, planar, w, h);
    Pnm peer;
    ASSERT_TRUE(djpeg(jpeg, peer));
    // The conversion below is told w and h rather than the peer's own figures, so a mismatch in
    // size or channels has to end the test first.
    ASSERT_EQ(peer.channels, 3);
    ASSERT_EQ(peer.width, w);
    ASSERT_EQ(peer.height, h);
    EXPECT_GE(psnr(test::interleavedToPlanar(peer.pixels, w, h), planar), 30.0);

    // And the same file through our own reader.
    Decoded d;
    decode(d, jpeg);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.pixels, test::interleavedToPlanar(peer.pixels, w, h));
}

// cjpeg sets libjpeg's defaults and its quality scaling without baseline forcing, as the writer
// does, so at the same quality the files must be identical byte for byte. Greyscale input to
// cjpeg is the truncated weighted grey computed here.
TEST_F(JpegTest, WriterMatchesThePeerEncoderAtEachQuality) {
    VEK_REQUIRE_PEER("cjpeg");
    Bytes planar = smoothPicture(kWidth, kHeight);
    Bytes rgb = test::planarToInterleaved(planar, kWidth, kHeight);
    Bytes grey(size_t(kWidth) * kHeight);
    // For the top left pixel (40, 30, 128) the sum is 14.592 + 17.61 + 11.96 = 44.162, stored as
    // 44.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<unsigned char>(rgb[3 * i + 2] * 0.114 + rgb[3 * i + 1] * 0.587 + rgb[3 * i] * 0.299);
    writePnm(path("in.ppm"), rgb, kWidth, kHeight, 3);
    writePnm(path("in.pgm"), grey, kWidth, kHeight, 1);

    // At quality 1 libjpeg scales its quantisation tables by 5000 percent, which turns an entry of
    // 16 into 800, beyond the 255 a baseline table can hold. The low qualities are therefore the
    // ones where baseline forcing would show in the bytes.
    for (int quality : {0, 1, 15, 50, 75, 90}) {
        for (int greyscale : {0, 1}) {
            SCOPED_TRACE("quality " + std::to_string(quality) + (greyscale ? " grey" : " colour"));
            std::string peer = path("peer.jpg");
            ASSERT_TRUE(cjpeg(path(greyscale ? "in.pgm" : "in.ppm"), "-quality " + std::to_string(quality), peer));
            EXPECT_EQ(test::readFile(ours("ours.jpg", quality, greyscale, planar)), test::readFile(peer));
        }
    }
}

TEST_F(JpegTest, QualityOutsideZeroToNinetyMeansSeventyFive) {
    Bytes planar = smoothPicture(kWidth, kHeight);
    Bytes at75 = test::readFile(ours("q75.jpg", 75, 0, planar));
    Bytes at90 = test::readFile(ours("q90.jpg", 90, 0, planar));
    Bytes at0 = test::readFile(ours("q0.jpg", 0, 0, planar));
    // Without these two checks a writer that ignored the quality would pass the loop below. They
    // also show that 0 and 90, the ends of the accepted range, are not replaced by 75.
    EXPECT_NE(at90, at75);
    EXPECT_NE(at0, at75);
    for (int quality : {91, 100, -1, 1000}) {
        SCOPED_TRACE(quality);
        EXPECT_EQ(test::readFile(ours("q.jpg", quality, 0, planar)), at75);
    }
}

// Weighted sum 0.299*100 + 0.587*100 + 0.114*99 = 99.886: truncated to 99, not rounded to 100.
TEST_F(JpegTest, GreyscaleOutputTruncatesTheWeightedSum) {
    const int w = 16, h = 16;
    Bytes planar(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            planar[size_t(y) * w * 3 + x] = 100;
            planar[size_t(y) * w * 3 + w + x] = 100;
            planar[size_t(y) * w * 3 + 2 * w + x] = 99;
        }
    std::string jpeg = ours("grey.jpg", 90, 1, planar, w, h);
    int mode = 0;
    EXPECT_EQ(test::callInfo(jfif_readFileInfo, nullptr, &mode, nullptr, jpeg.c_str(), IMAGEFILE_JPEG), 0);
    EXPECT_EQ(mode, COLORMODE_GREYSCALE);
    Decoded d;
    decode(d, jpeg);
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.count, 256);
    // The flat level survives compression, so 99 and 100 stay apart. Level 99 is -29 after the
    // shift by 128, giving a DC term of 8 * -29 = -232. Quality 90 cuts the first table entry from
    // 16 to 3, so -77 is stored, read back as -231 and divided by 8 to -28.9, which rounds to -29,
    // or 99 again.
    EXPECT_EQ(d.pixels, Bytes(size_t(w) * h, 99));
}

// The grey sum is formed blue first. In double arithmetic the order shows in the truncated
// result for some pixels: (2, 26, 10) gives 16 blue first, 17 red first. The picture is made of
// such pixels, so only the blue-first grey plane reproduces the peer's file.
TEST_F(JpegTest, GreyscaleSumIsFormedBlueFirst) {
    VEK_REQUIRE_PEER("cjpeg");
    const int w = 16, h = 16;
    Bytes planar(size_t(w) * h * 3), blueFirst, redFirst;
    // The loops walk the colours with blue fastest until 256 pixels are found; the size test
    // stands in each loop because leaving the innermost one doesn't end the others.
    for (int r = 0; r < 256 && int(blueFirst.size()) < w * h; ++r)
        for (int g = 0; g < 256 && int(blueFirst.size()) < w * h; ++g)
            for (int b = 0; b < 256 && int(blueFirst.size()) < w * h; ++b) {
                const double R = r, G = g, B = b;
                const auto bgr = static_cast<unsigned char>(B * 0.114 + G * 0.587 + R * 0.299);
                const auto rgb = static_cast<unsigned char>(R * 0.299 + G * 0.587 + B * 0.114);
                if (bgr == rgb) continue;
                // The next free pixel is taken from the size before the push_back below. Pixel 17
                // lands in row 1, column 1, so its red, green and blue go to bytes 49, 65 and 81.
                const size_t i = blueFirst.size(), y = i / w, x = i % w;
                planar[y * w * 3 + x] = static_cast<unsigned char>(r);
                planar[y * w * 3 + w + x] = static_cast<unsigned char>(g);
                planar[y * w * 3 + 2 * w + x] = static_cast<unsigned char>(b);
                blueFirst.push_back(bgr);
                redFirst.push_back(rgb);
            }
    ASSERT_EQ(int(blueFirst.size()), w * h);
    writePnm(path("bgr.pgm"), blueFirst, w, h, 1);
    writePnm(path("rgb.pgm"), redFirst, w, h, 1);
    ASSERT_TRUE(cjpeg(path("bgr.pgm"), "-quality 90", path("bgr.jpg")));
    ASSERT_TRUE(cjpeg(path("rgb.pgm"), "-quality 90", path("rgb.jpg")));
    // The final comparison proves something only if the two orders still give different files
    // after compression.
    ASSERT_NE(test::readFile(path("bgr.jpg")), test::readFile(path("rgb.jpg")));
    EXPECT_EQ(test::readFile(ours("grey.jpg", 90, 1, planar, w, h)), test::readFile(path("bgr.jpg")));
}

TEST_F(JpegTest, ReaderPollsOncePerMcuRowAndAStopGivesNoImage) {
    VEK_REQUIRE_PEER("cjpeg");
    struct Case {
        const char *name;
        std::string file;
        int group;
    };
    const Case cases[] = {
        {"colour 4:2:0", peerJpeg("c420", ""), 16},
        {"colour 4:4:4", peerJpeg("c444", "-sample 1x1"), 8},
        {"grey", peerJpeg("grey", "", true), 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::StopFunction never;
        Decoded whole;
        decode(whole, c.file, never.id());
        ASSERT_EQ(whole.status, 0);
        // At height 37 a group of 16 gives polls at rows 0, 16 and 32, and a group of 8 at 0, 8,
        // 16, 24 and 32. Each poll passes the total height first and the current row second.
        std::vector<std::vector<int>> expected;
        for (int row = 0; row < kHeight; row += c.group) expected.push_back({kHeight, row});
        EXPECT_EQ(never.args(), expected);

        test::LeakCheck leaks;
        // The argument is the number of polls to let pass, so the second one stops the read.
        // Exactly 2 calls then also shows that the reader does not poll again afterwards.
        test::StopFunction stop(1);
        Decoded d;
        decode(d, c.file, stop.id());
        EXPECT_EQ(d.status, IMAGE_ERR_CORRUPT);
        EXPECT_EQ(stop.calls(), 2);
    }
}

TEST_F(JpegTest, WriterPollsOncePerRowGroupAndAStopIsAnError) {
    Bytes planar = smoothPicture(kWidth, kHeight);
    ImageSize size{kWidth, kHeight};
    for (int greyscale : {0, 1}) {
        SCOPED_TRACE(greyscale);
        const int group = greyscale ? 8 : 16;
        test::StopFunction never;
        std::string p = path("polled.jpg");
        ASSERT_EQ(test::callWriteRgb(jfif_createFileFromRGB, p.c_str(), IMAGEFILE_JPEG, planar.data(), &size, greyscale ? COLORMODE_GREYSCALE : COLORMODE_RGB, 75, never.id()), 0);
        std::vector<std::vector<int>> expected;
        for (int row = 0; row < kHeight; row += group) expected.push_back({kHeight, row});
        EXPECT_EQ(never.args(), expected);

        test::LeakCheck leaks;
        // The third poll stops the write. For colour that is row 32, the last group of the 37
        // rows, so even a stop this late must be an error; for grey it is row 16.
        test::StopFunction stop(2);
        std::string stopped = path("stopped.jpg");
        EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, stopped.c_str(), IMAGEFILE_JPEG, planar.data(), &size, greyscale ? COLORMODE_GREYSCALE : COLORMODE_RGB, 75, stop.id()), IMAGE_ERROR);
        EXPECT_EQ(stop.calls(), 3);
        // The partly written file stays; it is not a complete JPEG.
        ASSERT_TRUE(std::filesystem::exists(stopped));
        EXPECT_LT(test::readFile(stopped).size(), test::readFile(p).size());
    }
}

TEST_F(JpegTest, WriterFailures) {
    Bytes planar = smoothPicture(kWidth, kHeight);
    ImageSize size{kWidth, kHeight};
    EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, path("no/such/dir.jpg").c_str(), IMAGEFILE_JPEG, planar.data(), &size, COLORMODE_RGB, 75, 0),
              IMAGE_ERR_CANNOT_OPEN);
    // /dev/full opens normally but refuses writes for lack of space, so this reaches a failure at
    // output time instead of at opening. It is a Linux device, hence the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, "/dev/full", IMAGEFILE_JPEG, planar.data(), &size, COLORMODE_RGB, 75, 0), IMAGE_ERROR);
    }
    // libjpeg refuses dimensions beyond 65500.
    ImageSize wide{70000, 1};
    Bytes row(size_t(wide.x) * 3);
    EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, path("wide.jpg").c_str(), IMAGEFILE_JPEG, row.data(), &wide, COLORMODE_RGB, 75, 0), IMAGE_ERROR);
    ImageSize empty{0, 5};
    EXPECT_EQ(test::callWriteRgb(jfif_createFileFromRGB, path("empty.jpg").c_str(), IMAGEFILE_JPEG, planar.data(), &empty, COLORMODE_RGB, 75, 0), IMAGE_ERR_BAD_ARG);
    // A missing picture is the dispatch's to refuse.
    EXPECT_EQ(imageRUX_extCreateFileFromRGB(path("null.jpg").c_str(), IMAGEFILE_JPEG, COLORMODE_RGB, &size, nullptr, 75, 0),
              IMAGE_ERR_BAD_ARG);
}

TEST_F(JpegTest, CodecEntries) {
    Bytes planar = smoothPicture(kWidth, kHeight);
    ImageSize size{kWidth, kHeight};
    std::string viaCodec = path("codec.jpg");
    ASSERT_EQ(test::callWriteRgb(codec.writeRgb, viaCodec.c_str(), IMAGEFILE_JPEG, planar.data(), &size, COLORMODE_RGB, 40, 0), 0);
    EXPECT_EQ(test::readFile(viaCodec), test::readFile(ours("direct.jpg", 40, 0, planar)));
    // This overwrites the colour file, so the info and map checks below see the greyscale one.
    ASSERT_EQ(test::callWriteRgb(codec.writeRgb, viaCodec.c_str(), IMAGEFILE_JPEG, planar.data(), &size, COLORMODE_GREYSCALE, 40, 0), 0);
    EXPECT_EQ(test::readFile(viaCodec), test::readFile(ours("direct.jpg", 40, 1, planar)));

    ImageSize info{0, 0};
    // 77 is an arbitrary mark: the info entry must leave origin untouched even when it is given a
    // pointer for it.
    int mode = 0, origin = 77;
    EXPECT_EQ(test::callInfo(codec.info, &info, &mode, &origin, viaCodec.c_str(), IMAGEFILE_JPEG), 0);
    EXPECT_EQ(mode, COLORMODE_GREYSCALE);
    EXPECT_EQ(origin, 77);

    void *image = nullptr;
    unsigned char r[256], g[256], b[256];
    int count = -1;
    ImageSize read{0, 0};
    ASSERT_EQ(test::callMap(codec.readMap, &image, &read, r, g, b, &count, viaCodec.c_str(), IMAGEFILE_JPEG, 0, 0), 0);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(read.x, kWidth);
    vekImage_freeImage(image, &read, IMAGEFORMAT_BYTEMAP);

    // Any non-null address will do as the starting value; it lets the null check below show that a
    // failed read clears the pointer.
    image = &count;
    EXPECT_EQ(test::callMap(codec.readMap, &image, &read, r, g, b, &count, path("missing.jpg").c_str(), IMAGEFILE_JPEG, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(image, nullptr);
}

}  // namespace
}  // namespace vek::jpeg

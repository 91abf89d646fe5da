// WebP against libwebp's own tools both ways: cwebp's files read by us as dwebp reads them, ours
// read by dwebp (lossless exactly) and ImageMagick, our lossy quality against cwebp's.
#include <gtest/gtest.h>

#include "codecs/webp/webp.h"
#include "tests/codecs/webp/webp_fixture.h"
#include "tests/support/codec_kit.h"
#include "tests/support/netpbm.h"
#include "tests/support/picture_codec.h"
#include "tests/support/reader_checks.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::webp;

namespace {

constexpr int kWidth = 96, kHeight = 64;

// What dwebp decodes a file to, as RGBA.
Bytes dwebpRgba(const TempDir &dir, const std::string &path) {
    // The PAM name is the same for each call with one directory, so a later call overwrites the
    // file; this works because the samples are returned by value.
    const std::string pam = dir.path("dwebp.pam");
    EXPECT_EQ(run("dwebp " + shellQuote(path) + " -pam -o " + shellQuote(pam) + " 2>/dev/null"), 0);
    NetpbmSamples peer;
    EXPECT_TRUE(netpbmSamples(pam, peer));
    return rgbaOfSamples(peer.samples, peer.depth);
}

// The source picture as a PAM file for cwebp.
std::string sourceFile(const TempDir &dir, int channels) {
    const std::string path = dir.path("source.pam");
    // The tuple type has to agree with the channel count: RGB_ALPHA tells a PAM reader that the
    // fourth sample is alpha, and photoPixels adds that sample only for 4 channels.
    writeFile(path, pamFile(kWidth, kHeight, channels, channels == 4 ? "RGB_ALPHA" : "RGB", photoPixels(kWidth, kHeight, channels)));
    return path;
}

}  // namespace

TEST(WebpPeers, ReadsWhatCwebpWritesAsDwebpDoes) {
    VEK_REQUIRE_PEER("cwebp");
    VEK_REQUIRE_PEER("dwebp");
    TempDir dir;
    struct Case {
        const char *name;
        int channels;
        std::string options;
        bool lossless;
    };
    // With -exact cwebp keeps the colours of fully transparent pixels, which photoPixels produces
    // wherever x + y is a multiple of 7; without it the sample comparison of the lossless RGBA
    // case would fail there.
    const Case cases[] = {
        {"lossless RGB", 3, "-lossless -exact", true},
        {"lossless RGBA", 4, "-lossless -exact", true},
        {"lossy RGB", 3, "-q 80", false},
        {"lossy RGBA", 4, "-q 60 -alpha_q 100", false},
        {"lossy RGBA, lossy alpha", 4, "-q 60 -alpha_q 50", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = sourceFile(dir, c.channels);
        const std::string path = writtenBy(dir, "peer.webp", "cwebp -quiet " + c.options + " " + shellQuote(source) + " -o {out}");
        ASSERT_FALSE(path.empty());
        PictureOwner ours;
        ASSERT_EQ(readPictureFile(vek::webp::codec, path, ours), 0);
        EXPECT_EQ(ours->layout, c.channels == 4 ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB);
        // Lossy files too have to match dwebp to the byte, not just closely; the source itself can
        // be the reference only for the lossless ones.
        EXPECT_EQ(rgbaOf(*ours), dwebpRgba(dir, path));
        if (c.lossless) {
            EXPECT_EQ(samplesOf(*ours), photoPixels(kWidth, kHeight, c.channels));
        }
    }
}

TEST(WebpPeers, DwebpAndImageMagickReadWhatWeWrite) {
    VEK_REQUIRE_PEER("dwebp");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    for (int layout : {VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA}) {
        for (int compression : {VEK_COMPRESSION_LOSSLESS, VEK_COMPRESSION_LOSSY}) {
            SCOPED_TRACE(std::to_string(layout) + " " + std::to_string(compression));
            const PictureOwner picture =
                pictureOf(kWidth, kHeight, layout, photoPixels(kWidth, kHeight, layout == VEK_LAYOUT_RGBA ? 4 : 3));
            const std::string path = dir.path("ours.webp");
            VekWriteOptions options = writeOptions();
            options.compression = compression;
            ASSERT_EQ(writePictureFile(vek::webp::codec, IMAGEFILE_WEBP, *picture, path, options), 0);
            const Bytes peer = dwebpRgba(dir, path);
            PictureOwner ours;
            ASSERT_EQ(readPictureFile(vek::webp::codec, path, ours), 0);
            EXPECT_EQ(rgbaOf(*ours), peer);
            // Lossless output is compared with its alpha and with the colours under transparent
            // pixels, so the writer must not clear those.
            if (compression == VEK_COMPRESSION_LOSSLESS) {
                EXPECT_EQ(peer, rgbaOf(*picture));
            }
            PeerImage magick;
            ASSERT_TRUE(magickDecode(path, magick));
            EXPECT_EQ(magick.width, kWidth);
            // The reference is the 3-channel picture for both layouts: photoPixels computes the
            // same colours with and without alpha, so an RGBA file is judged here by its colours
            // alone and its alpha is left to the dwebp comparison.
            EXPECT_GT(kit::psnr(magick.rgb, samplesOf(*pictureOf(kWidth, kHeight, VEK_LAYOUT_RGB, photoPixels(kWidth, kHeight, 3)))), 30);
        }
    }
}

TEST(WebpPeers, OurLossyQualityReachesCwebpsAtTheSameSetting) {
    VEK_REQUIRE_PEER("cwebp");
    TempDir dir;
    const std::string source = sourceFile(dir, 3);
    const Bytes original = photoPixels(kWidth, kHeight, 3);
    const PictureOwner picture = pictureOf(kWidth, kHeight, VEK_LAYOUT_RGB, original);
    for (int quality : {20, 50, 75, 95}) {
        SCOPED_TRACE(quality);
        const std::string peerPath = writtenBy(dir, "peer.webp", "cwebp -quiet -q " + std::to_string(quality) + " " + shellQuote(source) + " -o {out}");
        ASSERT_FALSE(peerPath.empty());
        VekWriteOptions options = writeOptions();
        options.quality = quality;
        ASSERT_EQ(writePictureFile(vek::webp::codec, IMAGEFILE_WEBP, *picture, dir.path("ours.webp"), options), 0);
        PictureOwner peer, ours;
        // Both files go through our reader, so a difference in PSNR comes from the encoding and
        // not from two decoders.
        ASSERT_EQ(readPictureFile(vek::webp::codec, peerPath, peer), 0);
        ASSERT_EQ(readPictureFile(vek::webp::codec, dir.path("ours.webp"), ours), 0);
        const double peerPsnr = kit::psnr(samplesOf(*peer), original), ourPsnr = kit::psnr(samplesOf(*ours), original);
        // The two bounds belong together: PSNR may fall at most 0.1 dB below cwebp's and the file
        // may be at most 2 % larger, so that neither is bought with the other. A peer file of 1000
        // bytes allows 1020; the division rounds down.
        EXPECT_GE(ourPsnr, peerPsnr - 0.1) << ourPsnr << " against cwebp's " << peerPsnr;
        EXPECT_LE(readFile(dir.path("ours.webp")).size(), readFile(peerPath).size() * 102 / 100);
    }
}

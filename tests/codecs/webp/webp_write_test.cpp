// WebP files written: lossless exactly, lossy at a quality, metadata, refusals, stops, failures.
#include <gtest/gtest.h>

#include "codecs/webp/webp.h"
#include "tests/codecs/webp/webp_fixture.h"
#include "tests/support/codec_kit.h"
#include "tests/support/picture_codec.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::webp;

namespace {

// Quality -1 is for tests that do not choose one; the writer accepts it, unlike 101, which it
// refuses.
VekWriteOptions coding(int compression, int quality = -1) {
    VekWriteOptions o = writeOptions();
    o.compression = compression;
    o.quality = quality;
    return o;
}

struct Written {
    int status;
    Bytes bytes;
};

// Writes to a directory of its own and returns the file's contents, which are read before the
// directory object is destroyed. After a failure the bytes are empty, so callers check the status
// or let the following read fail.
Written writeWebp(const VekPicture &p, const VekWriteOptions &options) {
    TempDir dir;
    const int status = writePictureFile(vek::webp::codec, IMAGEFILE_WEBP, p, dir.path("a.webp"), options);
    return {status, status == 0 ? readFile(dir.path("a.webp")) : Bytes{}};
}

// Meant for the RGB and RGBA layouts only, as any other would get 3-channel pixels.
PictureOwner photo(int width, int height, int layout) {
    return pictureOf(width, height, layout, photoPixels(width, height, layout == VEK_LAYOUT_RGBA ? 4 : 3));
}

}  // namespace

TEST(WebpWrite, LosslessKeepsEverySampleAndLossyComesClose) {
    for (int layout : {VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA}) {
        SCOPED_TRACE(layout);
        const PictureOwner picture = photo(53, 31, layout);
        for (int compression : {VEK_COMPRESSION_LOSSLESS, VEK_COMPRESSION_LOSSY, VEK_COMPRESSION_DEFAULT}) {
            const Written w = writeWebp(*picture, coding(compression, 90));
            ASSERT_EQ(w.status, 0);
            PictureOwner back;
            ASSERT_EQ(readPictureBytes(vek::webp::codec, w.bytes, back), 0);
            EXPECT_EQ(back->layout, layout);
            // The default compression has to come back as lossy, so just the explicit lossless
            // request is compared sample by sample; the other two share the PSNR bound.
            EXPECT_EQ(back->compression, compression == VEK_COMPRESSION_LOSSLESS ? VEK_COMPRESSION_LOSSLESS : VEK_COMPRESSION_LOSSY);
            if (compression == VEK_COMPRESSION_LOSSLESS) {
                EXPECT_EQ(samplesOf(*back), samplesOf(*picture));
            } else {
                EXPECT_GT(kit::psnr(samplesOf(*back), samplesOf(*picture)), 32);
            }
        }
    }
}

TEST(WebpWrite, AHigherQualityGivesALargerCloserFile) {
    const PictureOwner picture = photo(120, 80, VEK_LAYOUT_RGB);
    const Written low = writeWebp(*picture, coding(VEK_COMPRESSION_LOSSY, 10));
    const Written high = writeWebp(*picture, coding(VEK_COMPRESSION_LOSSY, 95));
    // The statuses are not checked here, but a failed write still shows: its bytes are empty, and
    // the reads below refuse an empty file.
    EXPECT_LT(low.bytes.size(), high.bytes.size());
    PictureOwner lowBack, highBack;
    ASSERT_EQ(readPictureBytes(vek::webp::codec, low.bytes, lowBack), 0);
    ASSERT_EQ(readPictureBytes(vek::webp::codec, high.bytes, highBack), 0);
    // Closeness is measured against the same source for both files, so the two PSNR values can be
    // compared directly.
    EXPECT_LT(kit::psnr(samplesOf(*lowBack), samplesOf(*picture)), kit::psnr(samplesOf(*highBack), samplesOf(*picture)));
}

TEST(WebpWrite, KeepsTheProfileAndExifUnlessStripped) {
    PictureOwner picture = photo(16, 16, VEK_LAYOUT_RGBA);
    const Bytes icc(123, 0x21), exif = {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 0};
    ASSERT_EQ(picture.setIcc(icc.data(), icc.size()), 0);
    ASSERT_EQ(picture.setExif(exif.data(), exif.size()), 0);
    // Both codings are tried, as the profile and EXIF have to survive whichever way the pixels are
    // stored.
    for (int compression : {VEK_COMPRESSION_LOSSLESS, VEK_COMPRESSION_LOSSY}) {
        PictureOwner back;
        ASSERT_EQ(readPictureBytes(vek::webp::codec, writeWebp(*picture, coding(compression)).bytes, back), 0);
        EXPECT_EQ(Bytes(back->icc, back->icc + back->iccSize), icc);
        EXPECT_EQ(Bytes(back->exif, back->exif + back->exifSize), exif);
    }
    VekWriteOptions strip = coding(VEK_COMPRESSION_LOSSLESS);
    strip.flags = VEK_WRITE_STRIP_METADATA;
    PictureOwner stripped;
    ASSERT_EQ(readPictureBytes(vek::webp::codec, writeWebp(*picture, strip).bytes, stripped), 0);
    // Stripped metadata comes back as null pointers, not as blocks of size 0.
    EXPECT_EQ(stripped->icc, nullptr);
    EXPECT_EQ(stripped->exif, nullptr);
}

TEST(WebpWrite, RefusesWhatItCannotWrite) {
    const PictureOwner grey = patternPicture(4, 4, VEK_LAYOUT_GREY), rgb = photo(4, 4, VEK_LAYOUT_RGB);
    PictureOwner wide;
    // WebP stores a side in 14 bits, with 16383 as the largest, so 16384 is the first width to
    // refuse. The samples are never filled in, because the write has to fail on the size.
    ASSERT_EQ(wide.create(16384, 1, VEK_LAYOUT_RGB), 0);
    struct Case {
        const char *name;
        // A reference, so the pictures have to outlive the cases; they are declared before the
        // array for that reason.
        const VekPicture &picture;
        VekWriteOptions options;
    };
    const Case cases[] = {{"grey", *grey, coding(VEK_COMPRESSION_DEFAULT)},
                          {"LZW", *rgb, coding(VEK_COMPRESSION_LZW)},
                          {"quality 101", *rgb, coding(VEK_COMPRESSION_LOSSY, 101)},
                          {"16384 wide", *wide, coding(VEK_COMPRESSION_LOSSLESS)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWebp(c.picture, c.options).status, IMAGE_ERR_BAD_ARG);
    }
    TempDir dir;
    // The directory "none" does not exist, so valid arguments reach the opening of the file and
    // get a different status from the refusals above.
    EXPECT_EQ(writePictureFile(vek::webp::codec, IMAGEFILE_WEBP, *rgb, dir.path("none/a.webp")), IMAGE_ERR_CANNOT_OPEN);
}

TEST(WebpWrite, AStopEndsTheWriteAndAFullDiskIsReported) {
    TempDir dir;
    for (int compression : {VEK_COMPRESSION_LOSSLESS, VEK_COMPRESSION_LOSSY}) {
        // Metadata moves a WebP file to the extended container layout, so stopping and write
        // failure are checked for both layouts.
        for (bool metadata : {false, true}) {
            PictureOwner withIcc = photo(300, 200, VEK_LAYOUT_RGB);
            if (metadata) {
                ASSERT_EQ(withIcc.setIcc("icc", 3), 0);
            }
            int calls = 0;
            // The lambda captures nothing and counts through the context pointer instead. Progress
            // comes out of 100 whatever the picture's size, not in rows: this one has 200.
            auto answer = [](void *context, int total, int) {
                EXPECT_EQ(total, 100);
                return ++*static_cast<int *>(context) == 2 ? 1 : 0;
            };
            EXPECT_EQ(writePictureFile(vek::webp::codec, IMAGEFILE_WEBP, *withIcc, dir.path("s.webp"), coding(compression),
                                       StopPoll(answer, &calls)),
                      IMAGE_ERR_ABORTED);
            // The second call answers 1, and a count of exactly 2 shows that no poll follows the
            // stop.
            EXPECT_EQ(calls, 2);
            // Set after the stopped write and scoped to this pass of the loop, so that the limit
            // affects only the write below, whose file needs more than 64 bytes.
            FileSizeLimit limit(64);
            EXPECT_EQ(writePictureFile(vek::webp::codec, IMAGEFILE_WEBP, *withIcc, dir.path("f.webp"), coding(compression)),
                      IMAGE_ERR_WRITE);
        }
    }
}

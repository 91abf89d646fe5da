// WebP files read: lossless exactly, lossy close, alpha, the frames of an animation with their
// places and delays, ICC profile and EXIF, damaged files, stops and the memory limit.
#include <gtest/gtest.h>

#include "codecs/webp/webp.h"
#include "tests/codecs/webp/webp_fixture.h"
#include "tests/support/codec_kit.h"
#include "tests/support/picture_codec.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::webp;

namespace {

int readWebp(const Bytes &file, PictureOwner &out, PictureReadArgs args = {}) {
    return readPictureBytes(vek::webp::codec, file, out, args);
}

// Both sides are odd, so lossy files, with colours at half resolution, end in a chroma column and
// row only half covered by pixels: 37 x 23 needs 19 x 12 chroma samples.
constexpr int kWidth = 37, kHeight = 23;

}  // namespace

TEST(WebpRead, ReadsLosslessExactlyAndLossyCloselyWithOrWithoutAlpha) {
    struct Case {
        const char *name;
        int channels;
        bool lossless;
        int layout, compression;
    };
    const Case cases[] = {
        {"lossless RGB", 3, true, VEK_LAYOUT_RGB, VEK_COMPRESSION_LOSSLESS},
        {"lossless RGBA", 4, true, VEK_LAYOUT_RGBA, VEK_COMPRESSION_LOSSLESS},
        {"lossy RGB", 3, false, VEK_LAYOUT_RGB, VEK_COMPRESSION_LOSSY},
        {"lossy RGBA", 4, false, VEK_LAYOUT_RGBA, VEK_COMPRESSION_LOSSY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the picture, and so destroyed after it: the picture is already released
        // when the check ends.
        LeakCheck leaks;
        const Bytes pixels = photoPixels(kWidth, kHeight, c.channels);
        PictureOwner p;
        ASSERT_EQ(readWebp(encodeWebp(pixels, kWidth, kHeight, c.channels, c.lossless, 90), p), 0);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(p->compression, c.compression);
        EXPECT_EQ(p->width, kWidth);
        EXPECT_EQ(p->height, kHeight);
        EXPECT_EQ(p->count, 1);
        if (c.lossless) {
            EXPECT_EQ(samplesOf(*p), pixels);
        } else {
            EXPECT_GT(kit::psnr(samplesOf(*p), pixels), 30);
        }
    }
}

// The offsets are even because WebP stores them halved. The frames stay within the 20 x 10 canvas,
// the third reaching its bottom edge exactly (6 + 4 = 10), and differ in size, alpha, coding and
// disposal, so that a value taken from the wrong frame shows.
TEST(WebpRead, ReadsEachFrameOfAnAnimationWithItsPlace) {
    const std::vector<AnimationFrame> frames = {
        {encodeWebp(photoPixels(20, 10, 3), 20, 10, 3, true), 0, 0, 100, false},
        {encodeWebp(photoPixels(8, 6, 4), 8, 6, 4, true), 4, 2, 250, true},
        {encodeWebp(photoPixels(6, 4, 3), 6, 4, 3, false), 10, 6, 70, false},
    };
    const Bytes file = animation(frames, 20, 10, 3);
    struct Expected {
        int width, height, layout;
    };
    const Expected expected[] = {{20, 10, VEK_LAYOUT_RGB}, {8, 6, VEK_LAYOUT_RGBA}, {6, 4, VEK_LAYOUT_RGB}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A header-only read has to report the same place, delay, disposal and loop count as a
        // full one; just the pixels are left out of the comparison.
        for (bool headerOnly : {false, true}) {
            PictureOwner p;
            ASSERT_EQ(readWebp(file, p, {.index = i, .headerOnly = headerOnly}), 0);
            EXPECT_EQ(p->width, expected[i].width);
            EXPECT_EQ(p->height, expected[i].height);
            EXPECT_EQ(p->layout, expected[i].layout);
            EXPECT_EQ(p->index, i);
            EXPECT_EQ(p->count, 3);
            EXPECT_EQ(p->left, frames[size_t(i)].left);
            EXPECT_EQ(p->top, frames[size_t(i)].top);
            EXPECT_EQ(p->delay, frames[size_t(i)].delay);
            EXPECT_EQ(p->disposal, frames[size_t(i)].disposeToBackground ? VEK_DISPOSE_BACKGROUND : VEK_DISPOSE_KEEP);
            EXPECT_EQ(p->screenWidth, 20);
            EXPECT_EQ(p->screenHeight, 10);
            EXPECT_EQ(p->loopCount, 3);
            // Frame 2 is lossy, so its samples cannot equal the source; frames 0 and 1 are
            // lossless and can.
            if (!headerOnly && i < 2) {
                EXPECT_EQ(samplesOf(*p), photoPixels(expected[i].width, expected[i].height, i == 1 ? 4 : 3));
            }
        }
    }
    // Indices count from 0, so 3 is the first one past the last of three frames.
    PictureOwner none;
    EXPECT_EQ(readWebp(file, none, {.index = 3}), IMAGE_ERR_NO_FRAME);
    EXPECT_FALSE(none);
}

TEST(WebpRead, KeepsTheProfileAndExif) {
    const Bytes icc(200, 0x37), exif = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0};
    // The length is given because a string built from the literal alone would end at the first NUL
    // and lose both zero bytes of the six-byte prefix.
    Bytes prefixed = bytesOf(std::string("Exif\0\0", 6));
    prefixed.insert(prefixed.end(), exif.begin(), exif.end());
    const Bytes plain = encodeWebp(photoPixels(9, 9, 3), 9, 9, 3, true);
    // EXIF data may be stored bare or behind the prefix; both have to come back bare, so the
    // expected bytes are the same. The cast gives both pointers one type, which the braced list
    // needs to be deduced.
    for (const Bytes *stored : {&exif, static_cast<const Bytes *>(&prefixed)}) {
        PictureOwner p;
        ASSERT_EQ(readWebp(withMetadata(plain, icc, *stored), p), 0);
        EXPECT_EQ(Bytes(p->icc, p->icc + p->iccSize), icc);
        EXPECT_EQ(Bytes(p->exif, p->exif + p->exifSize), exif);
    }
}

TEST(WebpRead, DamagedFilesGiveAStatusAndNothingElse) {
    // Success is among the accepted results, since a changed byte can leave a file that still
    // decodes.
    const std::vector<int> statuses = {0, IMAGE_ERR_READ, IMAGE_ERR_CORRUPT, IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_NO_FRAME,
                                       IMAGE_ERR_NO_MEMORY};
    const Bytes files[] = {encodeWebp(photoPixels(kWidth, kHeight, 4), kWidth, kHeight, 4, true),
                           encodeWebp(photoPixels(kWidth, kHeight, 4), kWidth, kHeight, 4, false),
                           animation({{encodeWebp(photoPixels(8, 8, 3), 8, 8, 3, false), 0, 0, 50, false},
                                      {encodeWebp(photoPixels(8, 8, 3), 8, 8, 3, true), 0, 0, 50, false}},
                                     8, 8, 0)};
    for (const Bytes &file : files) {
        expectDamageHandled(vek::webp::codec, file, statuses, 2000, 11);
        // Cut anywhere in its data, a file never reads as whole: its last frame at least is cut.
        PictureOwner whole;
        // The intact file's header supplies the frame count. The cuts below ask for the last
        // frame, as an animation cut late can still hold its earlier frames whole; a still picture
        // has count 1 and is asked for index 0.
        ASSERT_EQ(readWebp(file, whole, {.headerOnly = true}), 0);
        for (size_t n = 0; n < file.size(); n += 5) {
            PictureOwner p;
            EXPECT_NE(readWebp(Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)), p, {.index = whole->count - 1}), 0) << n;
        }
    }
}

TEST(WebpRead, AFrameNeedsAByteForEvery16384PixelsBeyondTheFirst256Ki) {
    // A flat lossless frame codes in a few dozen bytes whatever its size.
    for (int side : {400, 2000}) {
        SCOPED_TRACE(side);
        const Bytes flat = encodeWebp(Bytes(size_t(side) * side * 3, 200), side, side, 3, true);
        // At side 400 the 160000 pixels lie under 262144 and fit whatever the file size. At side
        // 2000 the 4000000 pixels exceed it by 3737856, which takes at least 229 bytes of file.
        // The real size decides, so the test holds if the encoder's output changes a little.
        const bool fits = uint64_t(side) * side <= 262144 + 16384 * flat.size();
        LargestRequest largest;
        PictureOwner p;
        EXPECT_EQ(readWebp(flat, p), fits ? 0 : IMAGE_ERR_CORRUPT);
        EXPECT_EQ(bool(p), fits);
        if (!fits) {
            // The refusal has to come before the pixel buffer is requested: 2000 x 2000 x 3 would
            // be 12000000 bytes, far above this bound.
            EXPECT_LT(largest.largest, size_t(1) << 20);
        }
        // The rule guards decoding only, so the header of a refused file can still be read.
        PictureOwner header;
        EXPECT_EQ(readWebp(flat, header, {.headerOnly = true}), 0);
        EXPECT_EQ(header->width, side);
    }
}

TEST(WebpRead, APictureBeyondTheMemoryLimitIsRefusedBeforeItsPixels) {
    for (bool lossless : {true, false}) {
        const Bytes file = encodeWebp(photoPixels(300, 200, 3), 300, 200, 3, lossless);
        LargestRequest largest;
        // The pixels need 300 x 200 x 3 = 180000 bytes, more than the limit, while the largest
        // single request has to stay below it.
        vekHost_setImageMemoryLimit(150000);
        PictureOwner p;
        const int status = readWebp(file, p);
        // The limit is not tied to this picture and would outlast the test, so it is put back
        // right after the read and before the checks.
        vekHost_setImageMemoryLimit(0);
        EXPECT_EQ(status, IMAGE_ERR_NO_MEMORY);
        EXPECT_FALSE(p);
        EXPECT_LT(largest.largest, 150000u);
    }
}

TEST(WebpRead, AStopAtAnyRowEndsTheReadWithNothing) {
    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const Bytes file = encodeWebp(photoPixels(64, 40, 3), 64, 40, 3, lossless);
        for (int at = 0; at < 40; at += 3) {
            StopAt stop{at};
            LeakCheck leaks;
            PictureOwner p;
            EXPECT_EQ(readWebp(file, p, {.stop = stop.poll()}), IMAGE_ERR_ABORTED);
            EXPECT_FALSE(p);
            // The stop is polled once a row and not again after it answers: at = 6 gives 7 calls.
            // The loop reaches at = 39, the last row, where the read still has to give up the
            // whole picture.
            EXPECT_EQ(stop.calls, at + 1);
            EXPECT_EQ(stop.total, 40);
        }
    }
}

TEST(WebpRead, AllocationFailureHandsNothing) {
    TempDir dir;
    const Bytes file = withMetadata(encodeWebp(photoPixels(30, 20, 4), 30, 20, 4, false), Bytes(50, 1), {});
    writeFile(dir.path("a.webp"), file);
    for (bool fromFile : {false, true}) {
        // The file is built outside the lambda, so only reading meets the failing allocations.
        // Each run has its own picture, released before the status is returned.
        exhaustAllocations([&] {
            PictureOwner p;
            const int status = fromFile ? readPictureFile(vek::webp::codec, dir.path("a.webp"), p) : readWebp(file, p);
            // A picture is handed out exactly when the status is 0, never alongside an error.
            EXPECT_EQ(status != 0, !p);
            return status;
        });
    }
}

TEST(WebpRead, ReadsFromAFileAsFromMemory) {
    const Bytes file = encodeWebp(photoPixels(kWidth, kHeight, 4), kWidth, kHeight, 4, false);
    expectFileReadsAsMemory(vek::webp::codec, file);
    EXPECT_TRUE(vek::webp::looksLikeWebp(file));
    // The RIFF tag, the size and the WEBP tag take 12 bytes, so 11 are one too few to recognise
    // the format.
    EXPECT_FALSE(vek::webp::looksLikeWebp({file.data(), 11}));
}

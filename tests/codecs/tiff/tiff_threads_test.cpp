// The TIFF picture reader on several threads: strips and tiles shared out, each thread with a
// libtiff handle of its own, give the bytes of the reading on one thread, call the host from the
// caller's thread alone, stop between bands and fail as the reading on one thread fails.
#include <gtest/gtest.h>

#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/picture_samples.h"

using namespace vek;
using namespace vek::test;

namespace {

constexpr int kThreadCounts[] = {2, 3, 8};

// Bytes that code like a photograph: smooth runs with a little noise.
Bytes photoRows(size_t n, uint32_t seed = 5) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t((i / 3) % 251 + ((seed >> 16) & 7));
    }
    return b;
}

// Stored rows of the layout (every plane) filled with photoRows.
Bytes rowsFor(const TiffLayout &l) {
    const size_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const size_t pixelBits = size_t(l.bits) * (planes > 1 ? 1 : l.samples);
    return photoRows((size_t(l.width) * pixelBits + 7) / 8 * l.height * planes);
}

struct Case {
    const char *name;
    TiffLayout layout;
};

// 400 x 330 pixels: enough for eight threads.
const Case kCases[] = {
    {"rgb, LZW strips",
     {.width = 400, .height = 330, .samples = 3, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW,
      .rowsPerStrip = 16}},
    {"rgb, LZW with the predictor, strips of 7 rows",
     {.width = 400, .height = 330, .samples = 3, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW,
      .rowsPerStrip = 7, .predictor = PREDICTOR_HORIZONTAL}},
    {"grey 16, Deflate",
     {.width = 400, .height = 330, .bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 9}},
    {"grey min-is-white, PackBits",
     {.width = 400, .height = 330, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_PACKBITS,
      .rowsPerStrip = 5}},
    {"palette 4, uncompressed",
     {.width = 400, .height = 330, .bits = 4, .photometric = PHOTOMETRIC_PALETTE, .rowsPerStrip = 11,
      .colorMap = std::vector<uint16_t>(48, 0x1234)}},
    {"rgba in planes, LZW",
     {.width = 400, .height = 330, .samples = 4, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW,
      .rowsPerStrip = 12, .extraSamples = {EXTRASAMPLE_UNASSALPHA}, .planar = PLANARCONFIG_SEPARATE}},
    {"associated alpha",
     {.width = 400, .height = 330, .samples = 4, .photometric = PHOTOMETRIC_RGB, .rowsPerStrip = 10,
      .extraSamples = {EXTRASAMPLE_ASSOCALPHA}}},
    {"rgb tiles, LZW",
     {.width = 400, .height = 330, .samples = 3, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW,
      .tileWidth = 64, .tileLength = 32}},
    {"rgb 16 in tiles and planes, Deflate",
     {.width = 400, .height = 330, .bits = 16, .samples = 3, .photometric = PHOTOMETRIC_RGB,
      .compression = COMPRESSION_ADOBE_DEFLATE, .planar = PLANARCONFIG_SEPARATE, .tileWidth = 48, .tileLength = 16}},
    {"bilevel, Group 4 strips",
     {.width = 403, .height = 330, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
      .compression = COMPRESSION_CCITTFAX4, .rowsPerStrip = 24}},
    {"bilevel tiles",
     {.width = 403, .height = 330, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_LZW,
      .tileWidth = 128, .tileLength = 64}},
    {"JPEG, YCbCr",
     {.width = 400, .height = 330, .samples = 3, .photometric = PHOTOMETRIC_YCBCR, .compression = COMPRESSION_JPEG,
      .rowsPerStrip = 32}},
    {"one strip",
     {.width = 400, .height = 330, .samples = 3, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW,
      .rowsPerStrip = 330}},
};

Bytes contentOf(const PictureResult &r) {
    EXPECT_EQ(r.status, 0);
    return r.picture ? pictureBytes(*r.picture) : Bytes{};
}

}  // namespace

TEST(TiffPictureThreads, ThreadsGiveTheSameBytesFromFilesAndMemory) {
    TempDir dir;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("t.tif");
        makeTiff(path, c.layout, rowsFor(c.layout));
        const Bytes file = readFile(path);
        const Bytes one = contentOf(readTiffPicture(path));
        ASSERT_FALSE(one.empty());
        HostOnThisThread host;
        for (int threads : kThreadCounts) {
            SCOPED_TRACE(threads);
            LeakCheck leaks;
            EXPECT_EQ(contentOf(readTiffPicture(Source::file(path.c_str()), 0, false, {}, threads)), one);
            EXPECT_EQ(contentOf(readTiffPicture(Source::memory(file.data(), file.size()), 0, false, {}, threads)), one);
        }
        EXPECT_EQ(host.elsewhere(), 0) << "a host service was called from a worker";
    }
}

// The stop is asked on the caller's thread before each band it takes: how often depends on how
// the threads share the bands, but the first poll comes before any band.
TEST(TiffPictureThreads, ThreadsStopBeforeTheFirstBandAndHandNothing) {
    TempDir dir;
    const std::string path = dir.path("s.tif");
    for (const Case &c : {kCases[0], kCases[7]}) {
        SCOPED_TRACE(c.name);
        makeTiff(path, c.layout, rowsFor(c.layout));
        LeakCheck leaks;
        StopAt stopper{0};
        PictureResult r = readTiffPicture(Source::file(path.c_str()), 0, false, StopPoll(StopAt::call, &stopper), 8);
        EXPECT_EQ(r.status, IMAGE_ERR_ABORTED);
        EXPECT_FALSE(r.picture);
        EXPECT_EQ(stopper.calls, 1) << "no poll after the stop";
    }
}

// Damaged strips and tiles fail on several threads as on one, nothing is handed, and libtiff's
// messages from every thread reach the host's message area through the caller's thread.
TEST(TiffPictureThreads, DamageFailsAsOnOneThread) {
    TempDir dir;
    const std::string path = dir.path("d.tif");
    for (const Case &c : {kCases[0], kCases[7], kCases[9]}) {
        SCOPED_TRACE(c.name);
        makeTiff(path, c.layout, rowsFor(c.layout));
        const Bytes valid = readFile(path);
        auto check = [&](const Bytes &damaged) {
            const Source source = Source::memory(damaged.data(), damaged.size());
            MessageHost oneThread;
            PictureResult one = readTiffPicture(source);
            const size_t messages = oneThread.messages.size();
            HostOnThisThread host;
            LeakCheck leaks;
            PictureResult many = readTiffPicture(source, 0, false, {}, 8);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.status != 0, !many.picture);
            if (one.status == 0) {
                EXPECT_EQ(pictureBytes(*many.picture), pictureBytes(*one.picture));
            }
            EXPECT_EQ(host.elsewhere(), 0);
            if (messages > 0) {
                EXPECT_GT(host.messages(), 0) << "libtiff's messages were lost";
            }
        };
        for (size_t cut = valid.size() / 10; cut < valid.size(); cut += valid.size() / 10)
            check(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(cut)));
        forEachByteFlip(valid, 60, 31, check);
    }
}

// The FLI/FLC readers on hand-built files: every chunk kind, the rectangle a frame changes, and
// data that point outside the frame.
#include <gtest/gtest.h>

#include <cstring>

#include "color/rows.h"
#include "tests/codecs/fli/fli_test_util.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::fli;
using namespace vek::fli;

namespace {

// A colour chunk of two entries, the whole picture as a copy chunk.
Bytes firstFrame(int w, int h, uint8_t fill, bool flc = true) {
    return frame({chunk(flc ? kColor256 : kColor64, colorData({{10, 20, 30}, {40, 50, 60}})),
                  chunk(kCopy, Bytes(size_t(w) * size_t(h), fill))});
}

Decoded decodeBytes(const TempDir &dir, const Bytes &f) {
    writeFile(dir.path("f.flc"), f);
    return decodeAll(dir.path("f.flc"));
}

Bytes lineDelta(uint16_t first, const std::vector<Bytes> &rows) {
    Bytes d;
    le16(d, first);
    le16(d, uint32_t(rows.size()));
    for (const auto &r : rows) d = d + r;
    if (d.size() % 2) d.push_back(0);
    return chunk(kLineDelta, d);
}

}  // namespace

TEST(FliRead, InfoProbeAndFirstFrame) {
    TempDir dir;
    LeakCheck leaks;
    for (bool flc : {false, true}) {
        const std::string path = dir.path(flc ? "a.flc" : "a.fli");
        writeFile(path, file(flc, 6, 4, {firstFrame(6, 4, 1, flc), frame({})}));
        ImageSize size{};
        int mode = 0;
        ASSERT_EQ(callInfo(fli_readFileInfo, &size, &mode, nullptr, path.c_str(), IMAGEFILE_FLI), 0);
        EXPECT_EQ(size.x, 6);
        EXPECT_EQ(size.y, 4);
        EXPECT_EQ(mode, COLORMODE_256COLOR);
        EXPECT_EQ(fli_isFliFile(path.c_str(), flc ? IMAGEFILE_FLC : IMAGEFILE_FLI), 0);
        EXPECT_EQ(fli_isFliFile(path.c_str(), flc ? IMAGEFILE_FLI : IMAGEFILE_FLC), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(fli_isFliFile(path.c_str(), -1), 0);
        EXPECT_EQ(vekImage_typeFromFile(path.c_str()), flc ? IMAGEFILE_FLC : IMAGEFILE_FLI);
        unsigned char r[256], g[256], b[256];
        int count = 0;
        for (int packed : {0, 1}) {
            void *image = nullptr;
            ASSERT_EQ(callMap(fli_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_FLI, packed, 0), 0);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(r[1], flc ? 40 : 160);  // FLI intensities are 0..63
            if (packed) {
                unsigned char row[6];
                vek::packByteDecode(row, 6, static_cast<unsigned char **>(image)[3]);
                EXPECT_EQ(row[5], 1);
            } else {
                EXPECT_EQ(static_cast<unsigned char *>(image)[23], 1);
            }
            vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
        }
    }
    EXPECT_EQ(fli_isFliFile(dir.path("none").c_str(), -1), IMAGE_ERR_CANNOT_OPEN);
    writeFile(dir.path("short"), Bytes(100, 0));
    EXPECT_EQ(fli_isFliFile(dir.path("short").c_str(), -1), IMAGE_ERR_BAD_FORMAT);
}

TEST(FliRead, FlcStartsAtItsFrameOneOffset) {
    TempDir dir;
    // A prefix chunk of another program between the header and frame 1.
    Bytes prefix(40, 0xEE);
    Bytes f = file(true, 4, 2, {prefix, firstFrame(4, 2, 7)}, 0, 71, 128 + 40);
    const Decoded d = decodeBytes(dir, f);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.speed, 4);
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_EQ(d.pictures[0], Bytes(8, 7));
    // An FLI file's frames follow the header whatever that field holds.
    f = file(false, 4, 2, {firstFrame(4, 2, 7, false)}, 0, 5, 999);
    EXPECT_EQ(decodeBytes(dir, f).pictures.at(0), Bytes(8, 7));
}

TEST(FliRead, ChunkKinds) {
    TempDir dir;
    const int w = 5, h = 3;
    // Byte run: line 0 a run of 5 (its packet count byte says 9 and is not used), line 1 a
    // literal of 2 and a run of 3, line 2 a run of 5.
    Bytes run{9, 5, 4, 2, uint8_t(-2), 1, 2, 3, 8, 1, 5, 6};
    Bytes black;
    Bytes f = file(true, w, h,
                   {frame({chunk(kColor256, colorData({{1, 2, 3}})), chunk(kByteRun, run)}), frame({chunk(kBlack, black)}),
                    frame({chunk(99, Bytes{1, 2, 3}), chunk(kCopy, Bytes(15, 4))})});
    const Decoded d = decodeBytes(dir, f);
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.pictures.size(), 3u);
    EXPECT_EQ(d.pictures[0], (Bytes{4, 4, 4, 4, 4, 1, 2, 8, 8, 8, 6, 6, 6, 6, 6}));
    EXPECT_EQ(d.pictures[1], Bytes(15, 0));
    EXPECT_EQ(d.pictures[2], Bytes(15, 4));
    for (const FliRect &r : d.rects) {
        EXPECT_EQ(r.x0, 0);
        EXPECT_EQ(r.y0, 0);
        EXPECT_EQ(r.x1, w - 1);
        EXPECT_EQ(r.y1, h - 1);
    }
}

TEST(FliRead, LineDeltaRectangle) {
    TempDir dir;
    const int w = 10, h = 6;
    // Line 1 has no packets; line 2 changes columns 3..4; line 3 skips to column 8 and writes
    // its last two columns.
    Bytes f = file(true, w, h,
                   {firstFrame(w, h, 0), frame({lineDelta(1, {Bytes{0}, Bytes{1, 3, 2, 7, 7}, Bytes{1, 8, uint8_t(-2), 5}})})});
    const Decoded d = decodeBytes(dir, f);
    ASSERT_EQ(d.status, 0);
    const FliRect r = d.rects.at(1);
    EXPECT_EQ(r.x0, 3);  // not 0 from the line without packets
    EXPECT_EQ(r.y0, 2);
    EXPECT_EQ(r.x1, 9);  // the last column written, inside the row
    EXPECT_EQ(r.y1, 3);
    EXPECT_EQ(d.pictures[1][2 * w + 3], 7);
    EXPECT_EQ(d.pictures[1][3 * w + 9], 5);
}

TEST(FliRead, RectangleCoversEveryChunkOfTheFrame) {
    TempDir dir;
    const int w = 10, h = 6;
    // A palette change and then a delta: the whole frame changed, not only the delta's pixels.
    Bytes f = file(true, w, h,
                   {firstFrame(w, h, 1),
                    frame({chunk(kColor256, colorData({{99, 99, 99}})), lineDelta(4, {Bytes{1, 2, 1, 3}})})});
    const Decoded d = decodeBytes(dir, f);
    ASSERT_EQ(d.status, 0);
    const FliRect r = d.rects.at(1);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, w - 1);
    EXPECT_EQ(r.y1, h - 1);
    EXPECT_EQ(d.palettes[1][0][0], 99);
    // A palette chunk that stores the entries the palette already holds changes nothing.
    f = file(true, w, h, {firstFrame(w, h, 1), frame({chunk(kColor256, colorData({{10, 20, 30}}))})});
    EXPECT_TRUE(isEmpty(decodeBytes(dir, f).rects.at(1)));
}

TEST(FliRead, WordDelta) {
    TempDir dir;
    const int w = 5, h = 4;  // odd width: the last pixel comes in its own word
    Bytes wd;
    le16(wd, 2);           // two lines with packets
    le16(wd, 0xFFFF);      // skip one line
    le16(wd, 0x8000 | 9);  // last pixel of line 1 is 9
    le16(wd, 1);           // one packet
    wd = wd + Bytes{1, 1, 6, 7};  // skip 1, copy one pair
    le16(wd, 1);
    wd = wd + Bytes{0, uint8_t(-2), 3, 4};  // line 2: a pair repeated twice
    Bytes f = file(true, w, h, {firstFrame(w, h, 0), frame({chunk(kWordDelta, wd)})});
    const Decoded d = decodeBytes(dir, f);
    ASSERT_EQ(d.status, 0);
    Bytes want(size_t(w * h), 0);
    want[5 + 1] = 6, want[5 + 2] = 7, want[5 + 4] = 9;
    want[10] = 3, want[11] = 4, want[12] = 3, want[13] = 4;
    EXPECT_EQ(d.pictures.at(1), want);
    const FliRect r = d.rects[1];
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 1);
    EXPECT_EQ(r.x1, 4);
    EXPECT_EQ(r.y1, 2);
}

// Skips, counts, line numbers and sizes that leave the frame or the chunk: the chunk is refused,
// nothing outside the buffers is touched (the sanitizer build checks that).
TEST(FliRead, MalformedChunksAreCorrupt) {
    TempDir dir;
    LeakCheck leaks;
    const int w = 8, h = 4;
    Bytes wd;
    le16(wd, 1);
    le16(wd, uint16_t(-40));  // skips past the frame
    le16(wd, 0);
    Bytes wd2;
    le16(wd2, 1);
    le16(wd2, 1);
    wd2 = wd2 + Bytes{6, 2, 1, 2, 3, 4};  // two pairs from column 6
    struct Case {
        const char *name;
        Bytes chunk;
    };
    const Case cases[] = {
        {"line delta skip past the row", lineDelta(0, {Bytes{1, 250, 2, 1, 1}})},
        {"line delta run past the row", lineDelta(0, {Bytes{1, 6, uint8_t(-3), 1}})},
        {"line delta first line past the frame", lineDelta(4, {Bytes{1, 0, 1, 1}})},
        {"line delta lines past the frame", lineDelta(3, {Bytes{0}, Bytes{1, 0, 1, 5}})},
        {"line delta literal past the chunk", lineDelta(0, {Bytes{1, 0, 100, 1}})},
        {"word delta line skip past the frame", chunk(kWordDelta, wd)},
        {"word delta pairs past the row", chunk(kWordDelta, wd2)},
        {"byte run past the row", chunk(kByteRun, Bytes{1, 9, 1})},
        {"byte run short", chunk(kByteRun, Bytes{1, uint8_t(-8), 1, 2})},
        {"copy short", chunk(kCopy, Bytes(31, 1))},
        {"colour past entry 255", chunk(kColor256, Bytes{1, 0, 200, 100} + Bytes(300, 1))},
        {"colour past the chunk", chunk(kColor256, colorData({{1, 2, 3}}) + Bytes{}, 6 + 4 + 2)},
        {"chunk size below its header", chunk(kCopy, Bytes(32, 1), 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeBytes(dir, file(true, w, h, {firstFrame(w, h, 0), frame({c.chunk})}));
        EXPECT_EQ(d.status, IMAGE_ERR_CORRUPT);
    }
    // A chunk that claims more than its frame holds is cut at the frame's end.
    Bytes copy = chunk(kCopy, Bytes(32, 6), 5000);
    const Decoded d = decodeBytes(dir, file(true, w, h, {firstFrame(w, h, 0), frame({copy})}));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.pictures.at(1), Bytes(32, 6));
}

TEST(FliRead, FramesThatDoNotFit) {
    TempDir dir;
    LeakCheck leaks;
    const int w = 4, h = 2;
    // A frame size beyond the file, a frame size below its header, a bad frame magic.
    Bytes big = frame({chunk(kCopy, Bytes(8, 1))}, 1 << 30);
    Bytes small = frame({}, 8);
    Bytes magic = frame({});
    magic[4] = 0;
    struct Case {
        Bytes frame;
        int status;
    };
    for (const Case &c : {Case{big, IMAGE_ERR_READ}, Case{small, IMAGE_ERR_CORRUPT}, Case{magic, IMAGE_ERR_BAD_FORMAT}}) {
        writeFile(dir.path("f"), file(true, w, h, {c.frame}));
        FliFile *f = nullptr;
        ASSERT_EQ(fli_openFile(&f, nullptr, nullptr, nullptr, dir.path("f").c_str()), 0);
        EXPECT_EQ(fli_readFrame(f), c.status);
        fli_closeFile(f);
        void *image = nullptr;
        unsigned char r[256], g[256], b[256];
        int count = 0;
        ImageSize size{};
        EXPECT_EQ(callMap(fli_readFileToMap, &image, &size, r, g, b, &count, dir.path("f").c_str(), IMAGEFILE_FLI, 0, 0), c.status);
        EXPECT_EQ(image, nullptr);
    }
    // A frame without data is no first frame.
    writeFile(dir.path("f"), file(true, w, h, {frame({})}));
    void *image = nullptr;
    unsigned char r[256], g[256], b[256];
    int count = 0;
    ImageSize size{};
    EXPECT_EQ(callMap(fli_readFileToMap, &image, &size, r, g, b, &count, dir.path("f").c_str(), IMAGEFILE_FLI, 0, 0), IMAGE_ERR_READ);
}

TEST(FliRead, PicturesTheFileCannotHoldAreRefusedBeforeAllocation) {
    TempDir dir;
    LeakCheck leaks;
    // 65535 x 65535 pixels in a file of a few hundred bytes.
    writeFile(dir.path("huge"), file(true, 65535, 65535, {frame({chunk(kBlack, {})})}));
    FliFile *f = nullptr;
    EXPECT_EQ(fli_openFile(&f, nullptr, nullptr, nullptr, dir.path("huge").c_str()), IMAGE_ERR_CORRUPT);
    EXPECT_EQ(f, nullptr);
    // A black start of an ordinary size is fine.
    writeFile(dir.path("black"), file(true, 640, 480, {frame({chunk(kBlack, {}), chunk(kBlack, {})})}));
    const Decoded d = decodeAll(dir.path("black"));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.pictures.at(0), Bytes(640 * 480, 0));
    // Zero width or height is no header.
    writeFile(dir.path("zero"), file(true, 0, 5, {firstFrame(1, 1, 0)}));
    EXPECT_EQ(fli_isFliFile(dir.path("zero").c_str(), -1), IMAGE_ERR_BAD_FORMAT);
}

TEST(FliRead, StopBeforeAChunkHandsTheFrameSoFar) {
    TempDir dir;
    LeakCheck leaks;
    writeFile(dir.path("f"), file(true, 4, 2, {firstFrame(4, 2, 5)}));
    StopFunction stop(1);
    void *image = nullptr;
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    int count = 0;
    ImageSize size{};
    EXPECT_EQ(callMap(fli_readFileToMap, &image, &size, r, g, b, &count, dir.path("f").c_str(), IMAGEFILE_FLI, 0, stop.id()), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(count, 2);  // the colour chunk was decoded, the copy chunk not
    EXPECT_EQ(static_cast<unsigned char *>(image)[0], 0);
    ruxSystem_vekFree(image);
}

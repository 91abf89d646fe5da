// The FLI/FLC writers, byte for byte on small pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "color/rows.h"
#include "tests/codecs/fli/fli_test_util.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::fli;
using vek::fli::fli_createFileFromMap;
using vek::fli::fli_createFileFromRGB;

namespace {

// Writes a movie of the given maps with the test palette.
Bytes writeMovie(const std::string &path, int w, int h, const std::vector<Bytes> &maps, bool flc = true,
                 int speed = 5, int count = 256) {
    Palette pal;
    FliFile *f = nullptr;
    const ImageSize size{w, h};
    EXPECT_EQ(imageRUX_createFli(&f, &size, speed, path.c_str(), flc), 0);
    // EXPECT_EQ records a failed create but does not leave the function, so a null movie has to be
    // caught here before anything is appended.
    if (!f) return {};
    for (const auto &m : maps)
        EXPECT_EQ(imageRUX_appendFliFromMap(f, m.data(), pal.red.data(), pal.green.data(), pal.blue.data(), count, 0), 0);
    // The file is read back after the movie is completed; by then it holds one frame more than
    // there were maps, the ring frame that leads back to the first picture.
    imageRUX_completeFli(f);
    return readFile(path);
}

// The single row record of a line delta chunk whose first line is `line`.
Bytes rowOf(const Chunk &c) { return Bytes(c.data.begin() + 4, c.data.end()); }

}  // namespace

// Offsets are those of the 128-byte header: file size at 0, type at 4, frame count at 6, width and
// height at 8 and 10, speed at 16, and the offsets of the first and second frame at 80 and 84.
TEST(FliWrite, HeaderFieldsAndSpeedUnits) {
    TempDir dir;
    LeakCheck leaks;
    const Bytes one = picture(64, 64, 0);
    for (bool flc : {false, true}) {
        SCOPED_TRACE(flc ? "FLC" : "FLI");
        const std::string path = dir.path(flc ? "a.flc" : "a.fli");
        const Bytes f = writeMovie(path, 64, 64, {one, picture(64, 64, 1)}, flc, 5);
        const Parsed p = parse(f);
        EXPECT_EQ(at32(f, 0), f.size());
        EXPECT_EQ(at16(f, 4), flc ? 0xAF12u : 0xAF11u);
        EXPECT_EQ(at16(f, 6), 2u);  // the ring frame is not counted
        EXPECT_EQ(at16(f, 8), 64u);
        EXPECT_EQ(at16(f, 10), 64u);
        EXPECT_EQ(at16(f, 12), 8u);
        EXPECT_EQ(at16(f, 14), 3u);
        // The field holds milliseconds for FLC and 1/70 s for FLI, so a speed of 5 gives 5000 / 70
        // = 71.4, cut to 71, in one format and stays 5 in the other.
        EXPECT_EQ(at32(f, 16), flc ? 71u : 5u);  // FLC: 5 * 1000 / 70 ms
        EXPECT_EQ(at16(f, 38), 1u);
        EXPECT_EQ(at16(f, 40), 1u);
        // Two maps give three stored frames, while the header's count above stays at 2.
        ASSERT_EQ(p.frames.size(), 3u);
        EXPECT_EQ(at32(f, 80), 128u);
        EXPECT_EQ(at32(f, 84), p.frames[1].offset);
        int speed = 0, frames = 0;
        FliFile *h = nullptr;
        ASSERT_EQ(vek::fli::fli_openFile(&h, nullptr, &speed, &frames, path.c_str()), 0);
        // fli_openFile cuts when it converts back (4.97 becomes 4), unlike vekMovie_readFileSpeed,
        // which rounds up and returns the 5 that was written.
        EXPECT_EQ(speed, flc ? 4 : 5);  // 71 * 70 / 1000
        EXPECT_EQ(frames, 2);
        vek::fli::fli_closeFile(h);
    }
}

TEST(FliWrite, FirstFrameIsColourAndCopyChunk) {
    TempDir dir;
    const Bytes map = picture(64, 64, 0);
    Palette pal;
    for (bool flc : {false, true}) {
        const Bytes f = writeMovie(dir.path("a"), 64, 64, {map}, flc);
        const Parsed p = parse(f);
        ASSERT_EQ(p.frames.size(), 2u);
        const Frame &first = p.frames[0];
        ASSERT_EQ(first.chunkCount, 2);
        // 16 bytes of frame header, 778 of colour chunk, and the 4096 pixels behind their 6-byte
        // chunk header: 4896 in all.
        EXPECT_EQ(first.size, 16 + 778 + 64 * 64 + 6u);
        const Chunk &colour = first.chunks[0];
        // 6 bytes of chunk header, 2 of packet count, one each for skip and entry count, and 256 *
        // 3 intensities make 778.
        EXPECT_EQ(colour.size, 778u);
        // The chunk type follows the range of the intensities: FLC stores 256 levels as type 4,
        // FLI 64 levels as type 11.
        EXPECT_EQ(colour.type, flc ? 4 : 11);
        EXPECT_EQ(at16(colour.data, 0), 1u);  // one packet
        EXPECT_EQ(colour.data[2], 0);         // skip
        EXPECT_EQ(colour.data[3], 0);         // 256 entries
        EXPECT_EQ(colour.data[4 + 3 * 255], flc ? 255 : 63);  // red of entry 255
        // Entries start at byte 4 as red, green, blue triples, so this is byte 35, the green of
        // entry 10. The test palette has 245 there, which FLI shifts down to 61.
        EXPECT_EQ(colour.data[4 + 3 * 10 + 1], flc ? pal.green[10] : pal.green[10] >> 2);
        EXPECT_EQ(first.chunks[1].type, 16);
        EXPECT_EQ(first.chunks[1].size, 64 * 64 + 6u);
        EXPECT_EQ(first.chunks[1].data, map);
    }
}

TEST(FliWrite, PaletteCountsAndIntensitiesReadBack) {
    TempDir dir;
    const Bytes map = picture(64, 64, 0);
    struct Case {
        bool flc;
        int count;
        uint8_t red255, expected;
    };
    // FLI drops the two low bits of an intensity: 255 is stored as 63 and comes back as 63 * 4 =
    // 252. FLC returns 255 unchanged. In the 17-colour case the two intensity fields are fillers
    // that no check uses.
    for (const Case c : {Case{true, 256, 255, 255}, Case{false, 256, 255, 252}, Case{true, 17, 0, 0}}) {
        const std::string path = dir.path("p");
        writeMovie(path, 64, 64, {map}, c.flc, 5, c.count);
        const Bytes f = readFile(path);
        // Behind the file header (128) and frame header (16) come 6 bytes of chunk header, 2 of
        // packet count and 1 of skip, which puts the entry count at +9. One byte cannot hold 256,
        // so it wraps to 0, while 17 is stored as it is.
        EXPECT_EQ(f[128 + 16 + 9], uint8_t(c.count));  // the count byte: 256 as 0
        unsigned char r[256], g[256], b[256];
        int count = 0;
        void *image = nullptr;
        ImageSize size{};
        ASSERT_EQ(callMap(vek::fli::fli_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_FLI, 0, 0), 0);
        EXPECT_EQ(count, c.count);
        // With 17 colours entry 255 is not in the file, and r is not initialised here, so the
        // entry is compared for full palettes alone.
        if (c.count == 256) {
            EXPECT_EQ(r[255], c.expected);
        }
        EXPECT_EQ(std::memcmp(image, map.data(), map.size()), 0);
        // The reader hands over ownership of the picture, so each pass has to release it.
        ruxSystem_vekFree(image);
    }
}

// Both widths are multiples of 4, so the pixel count alone separates the cases: 40 * 100 = 4000
// and 36 * 111 = 3996.
TEST(FliWrite, UnchangedFrameIsEmptyFromFourThousandPixels) {
    TempDir dir;
    // 4000 pixels: an unchanged frame has no chunks; 3996: every later frame is a copy chunk.
    const Bytes big = picture(40, 100, 0), small = picture(36, 111, 0);
    Parsed p = parse(writeMovie(dir.path("a"), 40, 100, {big, big}));
    ASSERT_EQ(p.frames.size(), 3u);
    // A size of 16 is the bare frame header.
    EXPECT_EQ(p.frames[1].size, 16u);
    EXPECT_EQ(p.frames[1].chunkCount, 0);
    EXPECT_EQ(p.frames[2].size, 16u);  // ring frame: the last frame equals the first
    p = parse(writeMovie(dir.path("b"), 36, 111, {small, small}));
    ASSERT_EQ(p.frames.size(), 3u);
    ASSERT_EQ(p.frames[1].chunkCount, 1);
    EXPECT_EQ(p.frames[1].chunks[0].type, 16);
    // The copy chunk repeats the whole picture although no pixel differs from the frame before.
    EXPECT_EQ(p.frames[1].chunks[0].data, small);
}

TEST(FliWrite, LargeDeltaBecomesCopyChunk) {
    TempDir dir;
    Bytes a(64 * 100, 1), b(64 * 100);
    // Counting modulo 251 makes neighbouring pixels differ, so no run can shorten the delta and it
    // would be about as large as the picture.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i % 251);  // every pixel changed, no runs
    const Parsed p = parse(writeMovie(dir.path("a"), 64, 100, {a, b}));
    ASSERT_EQ(p.frames[1].chunkCount, 1);
    EXPECT_EQ(p.frames[1].chunks[0].type, 16);
    EXPECT_EQ(p.frames[1].chunks[0].data, b);
}

TEST(FliWrite, RowWithLastPixelChanged) {
    TempDir dir;
    Bytes a(10 * 402, 3), b = a;  // 4020 pixels: deltas up to 20 bytes stay deltas
    // Pixel 79 is the last one of row 7, so the delta has to skip the nine unchanged pixels before
    // it.
    b[size_t(7 * 10 + 9)] = 9;  // row 7, last column
    const Parsed p = parse(writeMovie(dir.path("a"), 10, 402, {a, b}));
    ASSERT_EQ(p.frames[1].chunkCount, 1);
    const Chunk &c = p.frames[1].chunks[0];
    EXPECT_EQ(c.type, 12);
    // Rows above the first changed one are not coded; the chunk starts with the number of that
    // row, followed by the number of rows it covers.
    EXPECT_EQ(at16(c.data, 0), 7u);  // first line
    EXPECT_EQ(at16(c.data, 2), 1u);  // line count
    // Packet count 2: a pure skip of 9, then a literal of one pixel.
    EXPECT_EQ(rowOf(c), (Bytes{2, 9, 0, 0, 1, 9}));
    // 6 bytes of chunk header, 4 for first line and line count, and the 6-byte row record, which
    // is even and needs no pad.
    EXPECT_EQ(c.size, 10u + 6);
    // Rows of an odd length are followed by a pad byte.
    b[size_t(7 * 10 + 8)] = 8;
    // With columns 8 and 9 changed, the record is a packet count, a skip of 8 with no pixels, and
    // a literal of two: 7 bytes, made even by a trailing 0 that the chunk size includes.
    const Parsed q = parse(writeMovie(dir.path("b"), 10, 402, {a, b}));
    EXPECT_EQ(rowOf(q.frames[1].chunks.at(0)), (Bytes{2, 8, 0, 0, 2, 8, 9, 0}));
    EXPECT_EQ(q.frames[1].chunks[0].size, 10u + 7 + 1);
}

TEST(FliWrite, WideRowOfOneValueIsRuns) {
    TempDir dir;
    Bytes a(300 * 14, 1), b = a;
    std::memset(b.data() + 300 * 5, 77, 300);
    const Parsed p = parse(writeMovie(dir.path("a"), 300, 14, {a, b}));
    const Chunk &c = p.frames[1].chunks[0];
    ASSERT_EQ(c.type, 12);
    // Threshold 2 (width 300): runs of 127, 127 and 46.
    EXPECT_EQ(at16(c.data, 0), 5u);
    // Each packet is a skip, a count and its data; a negative count repeats one value. A count
    // reaches 127 at most here, so 300 pixels split into 127 + 127 + 46.
    EXPECT_EQ(rowOf(c), (Bytes{3, 0, uint8_t(-127), 77, 0, uint8_t(-127), 77, 0, uint8_t(-46), 77}));
}

TEST(FliWrite, RowsBeyondTwoHundredFiftyFivePackets) {
    TempDir dir;
    // Width 1000 (threshold 4): runs of 5 after single pixels need 2 packets per 6 pixels; the
    // row is coded as plain literals (8 packets) instead.
    const int w = 1000, h = 10;
    Bytes a(size_t(w) * h, 0), b = a;
    // Each group of six is one distinct pixel (values 1 to 167) and five of 250. Coded as literals
    // and runs, the 1000 pixels would take over 330 packets, more than the row's one-byte packet
    // count can hold.
    for (int x = 0; x < w; ++x) b[size_t(3 * w + x)] = x % 6 == 0 ? uint8_t(x / 6 + 1) : 250;
    Parsed p = parse(writeMovie(dir.path("a"), w, h, {a, b}));
    ASSERT_EQ(p.frames[1].chunks.at(0).type, 12);
    // Byte 4, after first line and line count, is the packet count of the first coded row. Seven
    // literals of 127 cover 889 pixels and the eighth the remaining 111.
    EXPECT_EQ(p.frames[1].chunks[0].data[4], 8);  // ceil(1000 / 127) literal packets
    Decoded d = decodeAll(dir.path("a"));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.pictures.at(1), b);

    // A change at the end of a row of 65535 pixels needs 257 packets for the skip alone: the
    // frame is stored whole.
    const int wide = 65535;
    Bytes c(size_t(wide), 5), e = c;
    // The skip before the last pixel is 65534. A skip byte reaches 255, so 256 packets cover 65280
    // pixels and a 257th the other 254, again beyond a one-byte packet count.
    e[size_t(wide - 1)] = 6;
    p = parse(writeMovie(dir.path("b"), wide, 1, {c, e}));
    ASSERT_EQ(p.frames[1].chunks.at(0).type, 16);
    d = decodeAll(dir.path("b"));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.pictures.at(1), e);
    EXPECT_EQ(d.pictures.at(2), c);  // the ring frame
}

// Widths that are not a multiple of 4 store the whole picture as a line delta of every row.
TEST(FliWrite, WholePictureOfOddWidthIsFullLineDelta) {
    TempDir dir;
    const Bytes map = picture(7, 3, 0);
    const Parsed p = parse(writeMovie(dir.path("a"), 7, 3, {map}));
    // Chunk 0 of the first frame is the palette, so the picture is chunk 1.
    const Chunk &c = p.frames[0].chunks.at(1);
    EXPECT_EQ(c.type, 12);
    EXPECT_EQ(at16(c.data, 0), 0u);
    // The delta starts at row 0 and covers all three rows, so decoding it needs no earlier
    // picture.
    EXPECT_EQ(at16(c.data, 2), 3u);
    EXPECT_EQ(c.size % 2, 0u);
    const Decoded d = decodeAll(dir.path("a"));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.pictures.at(0), map);
}

TEST(FliWrite, RingFrameAndSecondFrameOffset) {
    TempDir dir;
    const Bytes a = picture(64, 80, 0), b = picture(64, 80, 3);
    Parsed p = parse(writeMovie(dir.path("one"), 64, 80, {a}));
    ASSERT_EQ(p.frames.size(), 2u);
    // With a single map the ring frame goes from the picture to itself and is an empty header.
    EXPECT_EQ(p.frames[1].size, 16u);
    // The field stays 0 although the file holds a second stored frame, because that one is the
    // ring frame.
    EXPECT_EQ(at32(p.header, 84), 0u);  // one frame: no second frame
    p = parse(writeMovie(dir.path("three"), 64, 80, {a, b, b}));
    ASSERT_EQ(p.frames.size(), 4u);
    EXPECT_EQ(p.frames[2].size, 16u);  // unchanged
    // The last map is b, so the ring frame has to carry the change from b back to a, unlike the
    // empty one of the one-map movie.
    ASSERT_EQ(p.frames[3].chunkCount, 1);
    const Decoded d = decodeAll(dir.path("three"));
    ASSERT_EQ(d.pictures.size(), 4u);
    EXPECT_EQ(d.pictures[3], a);  // the ring frame leads back to the first
}

TEST(FliWrite, TinyAndTallMoviesRoundTrip) {
    TempDir dir;
    struct Case {
        int w, h;
    };
    // The sizes cover the smallest picture, one far below 4000 pixels, one of 500000 pixels, and a
    // width that is no multiple of 4 with 7203 pixels, where later frames may be deltas.
    for (const Case c : {Case{1, 1}, Case{10, 10}, Case{100, 5000}, Case{3, 2401}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        LeakCheck leaks;
        std::vector<Bytes> maps;
        for (int k = 0; k < 4; ++k) maps.push_back(picture(c.w, c.h, k));
        // Repeating the second map makes the movie end on a picture other than its first, so the
        // ring frame has a real change to store.
        maps.push_back(maps[1]);
        for (bool flc : {false, true}) {
            writeMovie(dir.path("m"), c.w, c.h, maps, flc);
            const Decoded d = decodeAll(dir.path("m"));
            ASSERT_EQ(d.status, 0);
            ASSERT_EQ(d.pictures.size(), maps.size() + 1);
            for (size_t k = 0; k < maps.size(); ++k) EXPECT_EQ(d.pictures[k], maps[k]) << "frame " << k;
            EXPECT_EQ(d.pictures.back(), maps[0]);
        }
    }
}

TEST(FliWrite, RgbFramesAreDitheredToThePalette) {
    TempDir dir;
    LeakCheck leaks;
    const int w = 20, h = 4;
    unsigned char red[3] = {0, 255, 0}, green[3] = {0, 0, 255}, blue[3] = {0, 0, 0};
    Bytes rgb(size_t(w) * h * 3, 0);
    // Each row holds w red bytes, then w green, then w blue. Filling the first w bytes of the odd
    // rows makes them red and leaves the even rows black.
    for (int y = 0; y < h; ++y) std::memset(rgb.data() + size_t(y) * 3 * w, y % 2 ? 255 : 0, size_t(w));  // red rows
    FliFile *f = nullptr;
    const ImageSize size{w, h};
    ASSERT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("a.flc").c_str(), 1), 0);
    ASSERT_EQ(imageRUX_appendFliFromRGB(f, red, green, blue, 3, rgb.data(), 0), 0);
    // A stop after two rows: the other rows keep the picture of the frame before.
    Bytes green2(size_t(w) * h * 3, 0);
    // The extra offset of w selects the green part of each row, so the second picture is green
    // throughout.
    for (int y = 0; y < h; ++y) std::memset(green2.data() + size_t(y) * 3 * w + w, 255, size_t(w));
    StopFunction stop(2);
    // A stop while a frame is appended still returns 0 and keeps the frame, whereas
    // fli_createFileFromMap answers a stop with IMAGE_ERR_ABORTED.
    ASSERT_EQ(imageRUX_appendFliFromRGB(f, red, green, blue, 3, green2.data(), stop.id()), 0);
    imageRUX_completeFli(f);
    const Decoded d = decodeAll(dir.path("a.flc"));
    ASSERT_EQ(d.pictures.size(), 3u);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(d.pictures[0][size_t(y * w + 5)], y % 2 ? 1 : 0);
        // Rows 0 and 1 were converted before the stop and hold green, index 2. Rows 2 and 3 still
        // hold black (0) and red (1) from the first frame.
        EXPECT_EQ(d.pictures[1][size_t(y * w + 5)], y < 2 ? 2 : (y % 2 ? 1 : 0));
    }
}

TEST(FliWrite, WriteFailuresAreReported) {
    TempDir dir;
    const Bytes map = picture(64, 64, 0);
    Palette pal;
    FliFile *f = nullptr;
    const ImageSize size{64, 64};
    ASSERT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("a").c_str(), 1), 0);
    {
        // File header, frame header and colour chunk take 128 + 16 + 778 = 922 bytes, so a limit
        // of 1000 is crossed inside the copy chunk.
        FileSizeLimit limit(1000);
        EXPECT_EQ(imageRUX_appendFliFromMap(f, map.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 256, 0),
                  IMAGE_ERR_WRITE);
        EXPECT_EQ(f->frameCount, 1);  // the frame counts
        // A failed append does not release the movie; it still has to be completed, here while the
        // limit is in force.
        imageRUX_completeFli(f);
    }
    // 600 bytes are less than the 922 that headers and palette need, so this limit is crossed
    // inside the colour chunk.
    FileSizeLimit limit(600);
    EXPECT_EQ(callWriteMap(fli_createFileFromMap, dir.path("b").c_str(), IMAGEFILE_FLC, map.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 256, &size, COLORMODE_256COLOR, 0, 0),
              IMAGE_ERR_WRITE);
}

TEST(FliWrite, BadArgumentsAndFullHeaders) {
    TempDir dir;
    LeakCheck leaks;
    // Starting from a non-null pointer shows that a failed create sets it to null itself.
    FliFile *f = reinterpret_cast<FliFile *>(&dir);
    ImageSize size{0, 5};
    EXPECT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("a").c_str(), 1), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(f, nullptr);
    // Width is a 16-bit header field, so 65536 is the first value that no longer fits.
    size = {65536, 1};
    EXPECT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("a").c_str(), 1), IMAGE_ERR_BAD_ARG);
    size = {4, 4};
    EXPECT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("no/such/dir").c_str(), 1), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(imageRUX_appendFliFromMap(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), IMAGE_ERR_BAD_ARG);
    // Completing a null movie has to be harmless, so callers may do it after a failed create.
    imageRUX_completeFli(nullptr);
    // A movie without frames is a header alone.
    ASSERT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("empty").c_str(), 0), 0);
    imageRUX_completeFli(f);
    const Bytes empty = readFile(dir.path("empty"));
    EXPECT_EQ(empty.size(), 128u);
    EXPECT_EQ(at32(empty, 0), 128u);
    // The frame count is 16 bits: frame 65536 is refused.
    ASSERT_EQ(imageRUX_createFli(&f, &size, 5, dir.path("many").c_str(), 0), 0);
    Bytes map(16, 1);
    // Setting the counter directly spares appending 65535 real frames.
    f->frameCount = 0xFFFF;
    EXPECT_EQ(imageRUX_appendFliFromMap(f, map.data(), map.data(), map.data(), map.data(), 2, 0), IMAGE_ERR_BAD_ARG);
    // Back to the number of frames really appended before the movie is completed and released.
    f->frameCount = 0;
    imageRUX_completeFli(f);
}

TEST(FliWrite, CreateReleasesEverythingOnAllocationFailure) {
    TempDir dir;
    const ImageSize size{30, 20};
    exhaustAllocations([&] {
        FliFile *f = nullptr;
        const int status = imageRUX_createFli(&f, &size, 5, dir.path("a").c_str(), 1);
        // A run that gets its movie has to complete it, or the movie itself would stay allocated;
        // a failed run must leave no movie to complete.
        if (status == 0) imageRUX_completeFli(f);
        else EXPECT_EQ(f, nullptr);
        return status;
    });
}

// ---- One-frame files

TEST(FliOneFrame, LayoutOfMapFile) {
    TempDir dir;
    Palette pal;
    const Bytes map = picture(64, 64, 0);
    const ImageSize size{64, 64};
    for (bool flc : {false, true}) {
        const std::string path = dir.path("one");
        ASSERT_EQ(callWriteMap(fli_createFileFromMap, path.c_str(), flc ? IMAGEFILE_FLC : IMAGEFILE_FLI, map.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 256, &size, COLORMODE_256COLOR, 0, 0),
                  0);
        const Bytes f = readFile(path);
        const Parsed p = parse(f);
        EXPECT_EQ(at32(f, 0), f.size());
        EXPECT_EQ(at16(f, 6), 1u);
        EXPECT_EQ(at32(f, 16), flc ? 71u : 5u);
        EXPECT_EQ(at32(f, 80), 128u);  // the offset of frame 1, where an FLC reader starts
        // The one-frame writer also appends a ring frame, which the header's count of 1 leaves
        // out. As the picture returns to itself, that frame is a bare 16-byte header.
        ASSERT_EQ(p.frames.size(), 2u);
        EXPECT_EQ(p.frames[0].size, 16 + 778 + 64 * 64 + 6u);
        EXPECT_EQ(p.frames[0].chunks.at(1).data, map);
        EXPECT_EQ(p.frames[1].size, 16u);
        const Decoded d = decodeAll(path);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.pictures.at(0), map);
    }
}

TEST(FliOneFrame, OddPixelCountPadsCopyChunk) {
    TempDir dir;
    Palette pal;
    // Rows too wide for a line delta (32387 pixels) keep the copy chunk, padded with a byte 1.
    const int w = 32387;
    const Bytes map = picture(w, 1, 0);
    const ImageSize size{w, 1};
    ASSERT_EQ(callWriteMap(fli_createFileFromMap, dir.path("a").c_str(), IMAGEFILE_FLC, map.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 256, &size, COLORMODE_256COLOR, 0, 0),
              0);
    const Bytes f = readFile(dir.path("a"));
    const Parsed p = parse(f);
    const Chunk &copy = p.frames.at(0).chunks.at(1);
    EXPECT_EQ(copy.type, 16);
    // 6 bytes of chunk header and one pad byte on top of the pixels; the chunk size counts the
    // pad, and so does the frame size below.
    EXPECT_EQ(copy.size, uint32_t(w) + 7);
    EXPECT_EQ(copy.data.back(), 1);
    EXPECT_EQ(p.frames[0].size, 16 + 778 + uint32_t(w) + 7);
    EXPECT_EQ(decodeAll(dir.path("a")).pictures.at(0), map);
}

TEST(FliOneFrame, PackByteRowsStopAndModes) {
    TempDir dir;
    LeakCheck leaks;
    Palette pal;
    const ImageSize size{9, 5};
    const Bytes map = picture(9, 5, 1);
    unsigned char **rows = nullptr;
    ASSERT_EQ(vek::mapToPackByte(&rows, map.data(), size), 0);
    ASSERT_EQ(callWriteMap(fli_createFileFromMap, dir.path("p").c_str(), IMAGEFILE_FLI, rows, pal.red.data(), pal.green.data(), pal.blue.data(), 256, &size, COLORMODE_256COLOR, 1, 0),
              0);
    EXPECT_EQ(decodeAll(dir.path("p")).pictures.at(0), map);
    StopFunction stop(2);
    EXPECT_EQ(callWriteMap(fli_createFileFromMap, dir.path("s").c_str(), IMAGEFILE_FLI, rows, pal.red.data(), pal.green.data(), pal.blue.data(), 256, &size, COLORMODE_256COLOR, 1, stop.id()),
              IMAGE_ERR_ABORTED);
    // The second call, the one that stops the writer, gets row 1 of 5: the function is polled once
    // per row with a row number counted from 0.
    EXPECT_EQ(stop.args().at(1), (std::vector<int>{5, 1}));  // progress polling: height, row
    // The rows made by mapToPackByte belong to the test and are released after their last use; the
    // cast is there because the function takes a non-const size.
    vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
    // Both writers take COLORMODE_256COLOR; 16 colours here and full RGB below are refused as a
    // bad format.
    EXPECT_EQ(callWriteMap(fli_createFileFromMap, dir.path("m").c_str(), IMAGEFILE_FLI, map.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 16, &size, COLORMODE_16COLOR, 0, 0),
              IMAGE_ERR_BAD_FORMAT);
    Bytes rgb(9 * 5 * 3, 128);
    EXPECT_EQ(callWriteRgb(fli_createFileFromRGB, dir.path("r").c_str(), IMAGEFILE_FLC, rgb.data(), &size, COLORMODE_RGB, 0, 0),
              IMAGE_ERR_BAD_FORMAT);
    ASSERT_EQ(callWriteRgb(fli_createFileFromRGB, dir.path("r").c_str(), IMAGEFILE_FLC, rgb.data(), &size, COLORMODE_256COLOR, 0, 0), 0);
    const Decoded d = decodeAll(dir.path("r"));
    ASSERT_EQ(d.status, 0);
    // The palette is computed from the picture, so the position of the grey is not fixed; it is
    // looked up through the first pixel.
    const unsigned char index = d.pictures.at(0)[0];
    EXPECT_EQ(d.palettes[0][0][index], 128);  // the optimiser's cell centre: (16 + 16) * 4
}

// Writing FLC cuts off less than 1 ms, which is less than 0.07 of a 1/70 s unit, so rounding up on
// reading restores the speed: 4 is written as 57 ms, 57 * 70 / 1000 = 3.99, and that gives 4
// again.
TEST(FliSpeed, ReadBackAsWrittenSoThatSavingAgainKeepsTheField) {
    TempDir dir;
    const Bytes one = picture(8, 8, 0);
    for (bool flc : {true, false}) {
        for (int speed : {0, 1, 3, 4, 5, 7, 13, 70, 4000}) {
            SCOPED_TRACE(std::string(flc ? "FLC " : "FLI ") + std::to_string(speed));
            const std::string path = dir.path(flc ? "s.flc" : "s.fli");
            const uint32_t field = at32(writeMovie(path, 8, 8, {one}, flc, speed), 16);
            // Read, save with what was read, five times over: the field does not move.
            for (int round = 0; round < 5; ++round) {
                int back = -1, milliseconds = -1;
                ASSERT_EQ(vekMovie_readFileSpeed(path.c_str(), &back, &milliseconds), 0);
                EXPECT_EQ(back, speed);
                // The milliseconds are reported for FLI as well, converted from its 1/70 s field.
                EXPECT_EQ(milliseconds, speed * 1000 / 70);
                EXPECT_EQ(at32(writeMovie(path, 8, 8, {one}, flc, back), 16), field);
            }
        }
    }
}

TEST(FliSpeed, AnFlcDelayOfOtherProgramsSettlesAfterOneSave) {
    TempDir dir;
    const std::string path = dir.path("other.flc");
    Bytes f = writeMovie(path, 8, 8, {picture(8, 8, 0)}, true, 5);
    // The field is little-endian and its old value 71 fits in one byte, so changing the lowest
    // byte sets the whole field.
    f[16] = 50;  // 50 ms, which no whole number of 1/70 s gives
    writeFile(path, f);
    int speed = -1, milliseconds = -1;
    ASSERT_EQ(vekMovie_readFileSpeed(path.c_str(), &speed, &milliseconds), 0);
    EXPECT_EQ(speed, 4);  // rounded up: 3.5
    EXPECT_EQ(milliseconds, 50);
    // Saving speed 4 writes 4000 / 70 = 57 ms in place of 50. From then on the value is stable, as
    // 57 ms reads back as 4.
    EXPECT_EQ(at32(writeMovie(path, 8, 8, {picture(8, 8, 0)}, true, speed), 16), 57u);
    ASSERT_EQ(vekMovie_readFileSpeed(path.c_str(), &speed, nullptr), 0);
    EXPECT_EQ(speed, 4);
    // imageRUX_readMovie keeps its own rule: the milliseconds times 70 / 1000, cut.
    Movie m{};
    ASSERT_EQ(imageRUX_readMovie(&m, path.c_str(), IMAGEFILE_FLC, nullptr, nullptr, nullptr, 0, 1.0, 1, 0, 0), 0);
    // The file now holds 57 ms, and 3.99 cut gives 3 where vekMovie_readFileSpeed gives 4.
    EXPECT_EQ(m.speed, 3);
    imageRUX_freeMovie(&m);

    // The file is long enough for a header, but its type field is 0 and neither FLI nor FLC, so
    // the format is refused rather than the read.
    writeFile(dir.path("not.flc"), Bytes(128, 0));
    EXPECT_EQ(vekMovie_readFileSpeed(dir.path("not.flc").c_str(), &speed, &milliseconds), IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(vekMovie_readFileSpeed(dir.path("none.flc").c_str(), &speed, &milliseconds), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(vekMovie_readFileSpeed(nullptr, &speed, &milliseconds), IMAGE_ERR_CANNOT_OPEN);
}

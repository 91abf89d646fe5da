// The Targa row back end: packets written byte for byte, hand-made files read through the
// row-file handle and the reading dispatch, refusals, and data that end early (the codec test kit
// damages them further: targa_kit_test.cpp).
#include <gtest/gtest.h>

#include "codecs/targa/targa.h"
#include "tests/codecs/targa/targa_fixture.h"

using namespace vek::test;
using namespace vek::test::targa;

namespace {

// The twelve channel values all differ, so a swapped channel, plane or pixel shows up in a
// comparison as a wrong byte.
const Rgb A{10, 20, 30}, B{40, 50, 60}, C{70, 80, 90}, D{200, 100, 0};

// Runs one row straight through the row encoder. planar lays out three planes of w bytes one after
// another, hence the offsets w and 2 * w. The buffer allows four bytes a pixel, enough even if
// each pixel took a packet header and three colour bytes of its own; the returned length then cuts
// it to what was written.
Bytes encode(const std::vector<Rgb> &pixels) {
    const Bytes p = planar({pixels});
    const size_t w = pixels.size();
    Bytes out(4 * w);
    out.resize(vek::targa::encodeRow(out.data(), p.data(), p.data() + w, p.data() + 2 * w, int32_t(w)));
    return out;
}

std::vector<Rgb> repeat(const Rgb &c, int n) { return std::vector<Rgb>(size_t(n), c); }

std::vector<Rgb> withLast(std::vector<Rgb> v, const Rgb &last) {
    v.push_back(last);
    return v;
}

// Pixels that all differ from their neighbours.
std::vector<Rgb> distinct(int n) {
    std::vector<Rgb> v;
    // Red steps by one modulo 256, so neighbours differ for any n, also where it wraps from 255 to
    // 0.
    for (int i = 0; i < n; ++i) v.push_back({uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
    return v;
}

// No target size is given, so rows come at the file's own width; the two-byte row buffers further
// down rely on that. The caller has to close the handle.
ImageFile *openFile(const std::string &path, int &status) {
    return imageRUX_openFile(&status, nullptr, path.c_str());
}

}  // namespace

TEST(TargaWriter, CodesRowsAsPackets) {
    const std::vector<Rgb> d200 = distinct(200);
    struct Case {
        const char *name;
        std::vector<Rgb> row;
        Bytes coded;
    };
    // A run packet holds at most 128 pixels, so 300 equal ones split into 128 + 128 + 44. Two
    // equal pixels already make a run, while a lone pixel between runs becomes a raw packet of
    // one. Raw packets are expected to stop at 127, so 200 distinct pixels give 127 + 73. The
    // comparison is of coded bytes, so another split fails here even if a reader would decode it
    // to the same row.
    const Case cases[] = {
        {"A A A B C C", {A, A, A, B, C, C}, concat({runPacket(3, A), rawPacket({B}), runPacket(2, C)})},
        {"300 equal", repeat(A, 300), concat({runPacket(128, A), runPacket(128, A), runPacket(44, A)})},
        // A run of exactly 128 k pixels ends on its last full packet, with no empty one after it.
        {"128 equal", repeat(A, 128), runPacket(128, A)},
        {"256 equal then one", withLast(repeat(A, 256), B), concat({runPacket(128, A), runPacket(128, A), rawPacket({B})})},
        {"single pixel", {D}, rawPacket({D})},
        {"200 distinct", d200,
         concat({rawPacket({d200.begin(), d200.begin() + 127}), rawPacket({d200.begin() + 127, d200.end()})})},
        {"raw then run", {A, B, C, C}, concat({rawPacket({A, B}), runPacket(2, C)})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.row), c.coded);
    }
}

TEST(TargaWriter, WritesRunLength24BitFilesBottomRowFirstAndTagsThem) {
    // Declared first and so destroyed last, the check spans what the write and the read back
    // allocate.
    LeakCheck leaks;
    TempDir dir;
    const std::string path = dir.path("out.tga");
    // Top row A A A, bottom row B C C.
    const Bytes image = planar({{A, A, A}, {B, C, C}});
    const ImageSize size{3, 2};
    ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_TARGA, COLORMODE_RGB, &size, image.data(), 0), 0);
    // The header is spelled out instead of built by headerBytes, which checks the writer
    // independently of that helper. It holds image type 10, then width 3, height 2 and depth 24
    // with the low byte first, and descriptor 0 for a lower left origin. That origin is why the
    // packets of B C C come before those of A A A.
    const Bytes expected = concat({{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0},
                                   rawPacket({B}), runPacket(2, C), runPacket(3, A)});
    EXPECT_EQ(readFile(path), expected);
    // And it reads back top row first.
    Read r = readRgb(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.rgb, image);
}

TEST(TargaWriter, RefusesSizesItsFieldsCannotHold) {
    TempDir dir;
    const std::string path = dir.path("big.tga");
    int status = 0;
    // Width and height are 16-bit fields, so 65535 is the largest value they hold; 70000 cut to 16
    // bits would become 4464.
    const ImageSize wide{70000, 1};
    EXPECT_EQ(imageRUX_createFile(&status, path.c_str(), nullptr, &wide, IMAGEFILE_TARGA), nullptr);
    EXPECT_EQ(status, IMAGE_ERR_BAD_ARG);
    // A zero extent is refused too, in step with the reader, which does not accept a width or
    // height of 0 as Targa.
    const ImageSize empty{0, 3};
    EXPECT_EQ(imageRUX_createFile(&status, path.c_str(), nullptr, &empty, IMAGEFILE_TARGA), nullptr);
    EXPECT_EQ(status, IMAGE_ERR_BAD_ARG);
}

TEST(TargaWriter, AFailedWriteIsReported) {
    TempDir dir;
    const std::string path = dir.path("full.tga");
    const ImageSize size{200, 50};
    Bytes image(size_t(size.x) * size.y * 3);
    // Neighbouring bytes differ by 7 or 8, so no run forms and the file cannot shrink below the
    // limit. A row takes 600 colour bytes and two packet headers, so 50 rows need 30100 bytes
    // where 1000 are allowed.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 13);
    FileSizeLimit limit(1000);
    EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_TARGA, COLORMODE_RGB, &size, image.data(), 0),
              IMAGE_ERROR);
}

TEST(TargaReader, ReadsEveryPixelDepthInPlainAndRunLengthRows) {
    TempDir dir;
    const std::vector<std::vector<Rgb>> rows = {{A, B, C}, {D, D, A}};
    struct Case {
        const char *name;
        int depth;
        std::function<Bytes(const Rgb &)> pixel;
        std::vector<std::vector<Rgb>> expected;
    };
    // 16-bit pixels: 0 rrrrr ggggg bbbbb, widened to full scale.
    auto five = [](const Rgb &c) {
        // The attribute bit is set in each pixel and must not leak into red. A = (10, 20, 30)
        // shifts down to 1, 2, 3, giving 0x0443, or 0x8443 with the bit, stored low byte first as
        // 43 84.
        const unsigned v = unsigned(c[0] >> 3) << 10 | unsigned(c[1] >> 3) << 5 | unsigned(c[2] >> 3) | 0x8000;
        return Bytes{uint8_t(v), uint8_t(v >> 8)};
    };
    auto widened = [](const Rgb &c) {
        Rgb w;
        // The top three bits are repeated below the five that were kept, so that 0 stays 0 and the
        // highest five-bit value becomes 255. For example 200 (0xC8) reads back as 0xC8 | 6 = 206,
        // and 10 as 8.
        for (int i = 0; i < 3; ++i) w[size_t(i)] = uint8_t((c[size_t(i)] & 0xF8) | (c[size_t(i)] >> 5));
        return w;
    };
    std::vector<std::vector<Rgb>> fiveBit;
    for (const auto &row : rows) {
        fiveBit.emplace_back();
        for (const Rgb &p : row) fiveBit.back().push_back(widened(p));
    }
    // The fourth byte of a 32-bit pixel has to be dropped without shifting the next pixel. Depth
    // 15 takes the same two bytes a pixel as depth 16, so both share one coder and one expected
    // picture.
    const Case cases[] = {
        {"24-bit", 24, [](const Rgb &c) { return bgr(c); }, rows},
        {"32-bit", 32, [](const Rgb &c) { return concat({bgr(c), {0x7F}}); }, rows},
        {"16-bit", 16, five, fiveBit},
        {"15-bit", 15, five, fiveBit},
    };
    for (const auto &c : cases) {
        for (int type : {2, 10}) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
            Bytes file = headerBytes({.imageType = type, .width = 3, .height = 2, .depth = c.depth});
            for (const auto &row : rows) {
                // A packet byte holds the count less one, with the top bit clear for a raw packet,
                // hence 2 for three pixels. Type 2 rows have no packet bytes at all.
                if (type == 10) file.push_back(2);  // one raw packet of three pixels a row
                for (const Rgb &p : row) append(file, c.pixel(p));
            }
            const std::string path = dir.path("d.tga");
            writeFile(path, file);
            Read r = readRgb(path);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.size.x, 3);
            EXPECT_EQ(r.size.y, 2);
            EXPECT_EQ(r.rgb, planar(c.expected));
        }
    }
}

TEST(TargaReader, PacketsCrossingRowsReadAsPacketsThatDoNot) {
    TempDir dir;
    const std::vector<std::vector<Rgb>> rows = {{A, A, B, C}, {C, C, C, A}, {A, B, B, B}};
    const Bytes head = headerBytes({.imageType = 10, .width = 4, .height = 3});
    // Packets that end with their row.
    const Bytes within = concat({head, runPacket(2, A), rawPacket({B, C}), runPacket(3, C), rawPacket({A}),
                                 rawPacket({A}), runPacket(3, B)});
    // The same pixels with packets running on into the next row: C of row 0 starts a run of 4
    // that ends in row 1, and a raw packet A A B spans rows 1 and 2.
    const Bytes across =
        concat({head, runPacket(2, A), rawPacket({B}), runPacket(4, C), rawPacket({A, A, B}), runPacket(2, B)});
    const std::string p1 = dir.path("within.tga"), p2 = dir.path("across.tga");
    writeFile(p1, within);
    writeFile(p2, across);
    Read r1 = readRgb(p1), r2 = readRgb(p2);
    ASSERT_EQ(r1.status, 0);
    ASSERT_EQ(r2.status, 0);
    // Both files are held against the same known pixels and not just against each other, which
    // would miss an error common to both. Dropping the rest of a packet at a row end would shift
    // all pixels after the first C of the run of four.
    EXPECT_EQ(r1.rgb, planar(rows));
    EXPECT_EQ(r2.rgb, planar(rows));
}

TEST(TargaReader, TwoFilesReadAtOnceKeepTheirOwnPackets) {
    TempDir dir;
    const Bytes head = headerBytes({.imageType = 10, .width = 2, .height = 2});
    // Each file has one run covering both rows, of different colours.
    const std::string p1 = dir.path("a.tga"), p2 = dir.path("b.tga");
    writeFile(p1, concat({head, runPacket(4, A)}));
    writeFile(p2, concat({head, runPacket(4, B)}));
    int s1 = 0, s2 = 0;
    ImageFile *f1 = openFile(p1, s1);
    ImageFile *f2 = openFile(p2, s2);
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    unsigned char r[2], g[2], b[2];
    // Reading alternates between the files, and after row 0 each still has two pixels of its run
    // pending. If that remainder were shared between handles, the second row of one file would
    // come out in the other's colour.
    for (int row = 0; row < 2; ++row) {
        ASSERT_EQ(imageRUX_getRow(f1, r, g, b), 0);
        EXPECT_EQ((Bytes{r[0], g[0], b[1]}), (Bytes{A[0], A[1], A[2]}));
        ASSERT_EQ(imageRUX_getRow(f2, r, g, b), 0);
        EXPECT_EQ((Bytes{r[1], g[1], b[0]}), (Bytes{B[0], B[1], B[2]}));
    }
    // The end is reported from the row count: both rows of the header have been handed out.
    EXPECT_EQ(imageRUX_getRow(f1, r, g, b), ROWFILE_END);
    imageRUX_closeFile(f1);
    imageRUX_closeFile(f2);
}

TEST(TargaReader, OriginGivesTheOrientationAndTheReadersTurnOnlyBottomUpFiles) {
    TempDir dir;
    const std::vector<std::vector<Rgb>> stored = {{A, B}, {C, D}};
    struct Case {
        int descriptor, orientation, origin;
        bool turned;
    };
    // In the descriptor, 0x20 means top row first and 0x10 means right to left. The orientation on
    // the handle is the origin from the file info plus 4 in all four cases. Only 0x00 is turned by
    // the picture reader; for the other three the pixels come as stored, and the caller has to
    // consult the origin.
    const Case cases[] = {{0x00, 6, 2, true}, {0x10, 7, 3, false}, {0x20, 4, 0, false}, {0x30, 5, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.descriptor);
        Bytes file = headerBytes({.width = 2, .height = 2, .descriptor = c.descriptor});
        for (const auto &row : stored)
            for (const Rgb &p : row) append(file, bgr(p));
        const std::string path = dir.path("o.tga");
        writeFile(path, file);
        int status = -1;
        ImageFile *f = openFile(path, status);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->orientation, c.orientation);
        EXPECT_EQ(f->backEndType, IMAGEFILE_TARGA);
        imageRUX_closeFile(f);
        ImageSize size{};
        // Origin starts at -1, which is no valid result, so a value left unset would show. The -1
        // passed as the type leaves it to the library to find the format.
        int mode = 0, origin = -1;
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, &origin, path.c_str(), -1), 0);
        EXPECT_EQ(origin, c.origin);
        EXPECT_EQ(mode, COLORMODE_RGB);
        Read r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        // The stored rows are A B and C D; turned, the picture reads C D first and then A B.
        // Columns are not mirrored in any case, not even where the origin is on the right.
        EXPECT_EQ(r.rgb, c.turned ? planar({stored[1], stored[0]}) : planar(stored));
    }
}

TEST(TargaReader, SkipsTheIdentificationFieldAndColourMap) {
    TempDir dir;
    // The map takes 3 entries of 3 bytes, so the pixels begin at 18 + 9 + 9 = 36. Skipping only
    // one of the two fields would start decoding at byte 27.
    Bytes file = headerBytes(
        {.width = 2, .height = 1, .idLength = 9, .colourMapType = 1, .mapLength = 3, .mapEntryBits = 24});
    append(file, concat({bgr(C), bgr(D)}));
    const std::string path = dir.path("map.tga");
    writeFile(path, file);
    Read r = readRgb(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.rgb, planar({{C, D}}));
}

TEST(TargaReader, RowsOfAnyWidth) {
    // 6000 pixels of 24 bits: 18000 bytes a row.
    TempDir dir;
    const int w = 6000;
    Bytes file = headerBytes({.imageType = 2, .width = w, .height = 2});
    std::vector<Rgb> row;
    // Red holds the low byte of the column and green the high byte, so each column has its own
    // colour and a pixel lost or repeated anywhere in the row is noticed. Column 5000, for
    // example, is red 136, green 19.
    for (int i = 0; i < w; ++i) row.push_back({uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7)});
    for (int k = 0; k < 2; ++k)
        for (const Rgb &p : row) append(file, bgr(p));
    const std::string path = dir.path("wide.tga");
    writeFile(path, file);
    Read r = readRgb(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.rgb, planar({row, row}));
}

TEST(TargaReader, RefusesKindsItDoesNotDecodeAndFilesThatAreNotPlausiblyTarga) {
    TempDir dir;
    struct Case {
        const char *name;
        Header h;
        int status;  // of the back end's open
    };
    const int unsupported = ROWFILE_UNSUPPORTED, notTarga = ROWFILE_WRONG_FORMAT;
    const Case cases[] = {
        {"8-bit true colour", {.imageType = 2, .depth = 8}, unsupported},
        {"16-bit grey", {.imageType = 3, .depth = 16}, unsupported},
        {"interleaved rows", {.imageType = 2, .descriptor = 0x40}, unsupported},
        // Targa has no signature: every field must hold what a Targa writer can produce.
        {"colour map type 2", {.colourMapType = 2}, notTarga},
        {"image type 5", {.imageType = 5}, notTarga},
        {"depth 7", {.depth = 7}, notTarga},
        {"width 0", {.width = 0}, notTarga},
        {"height 0", {.height = 0}, notTarga},
        {"colour mapped without map", {.imageType = 1, .depth = 8}, notTarga},
        {"map entries of 12 bits", {.colourMapType = 1, .mapLength = 2, .mapEntryBits = 12}, notTarga},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = headerBytes(c.h);
        file.insert(file.end(), 64, 0x11);
        const std::string path = dir.path("k.tga");
        writeFile(path, file);
        ImageFile handle{};
        EXPECT_EQ(vek::targa::targa_openRowFile(&handle, path.c_str()), c.status);
        // The handle reports a kind it does not decode as such, not as the last back end's refusal.
        int status = 0;
        EXPECT_EQ(openFile(path, status), nullptr);
        if (c.status == unsupported) {
            EXPECT_EQ(status, ROWFILE_UNSUPPORTED);
            // The whole-file read says it in the reading entry points' terms.
            EXPECT_EQ(readRgb(path).status, IMAGE_ERR_BAD_FORMAT);
        } else {
            EXPECT_NE(status, 0);
        }
    }
    // Shorter than the header, or than the fields the header announces.
    const std::string path = dir.path("short.tga");
    ImageFile f{};
    writeFile(path, Bytes(17, 0));
    EXPECT_EQ(vek::targa::targa_openRowFile(&f, path.c_str()), ROWFILE_SHORT_HEADER);
    Bytes announced = headerBytes({.idLength = 40});
    announced.resize(30);
    writeFile(path, announced);
    EXPECT_EQ(vek::targa::targa_openRowFile(&f, path.c_str()), ROWFILE_SHORT_HEADER);
}

TEST(TargaReader, APictureIsAllocatedOnlyWhenTheFileCanHoldIt) {
    TempDir dir;
    const std::string path = dir.path("big.tga");
    LeakCheck leaks;
    // Plain rows: every pixel must be in the file.
    Bytes plain = headerBytes({.imageType = 2, .width = 60000, .height = 60000});
    // The header promises 60000 * 60000 * 3 = 10.8 thousand million bytes, which does not even fit
    // in 32 bits, and 300 follow.
    plain.insert(plain.end(), 300, 0);
    writeFile(path, plain);
    EXPECT_EQ(readRgb(path).status, IMAGE_ERR_READ);
    // Run-length rows: a packet of 4 bytes gives at most 128 pixels.
    Bytes runs = headerBytes({.imageType = 10, .width = 60000, .height = 60000});
    // These packets can fill 100 * 128 = 12800 pixels out of 3.6 thousand million. The status
    // differs from the plain case: corrupt data instead of a read error.
    for (int i = 0; i < 100; ++i) append(runs, runPacket(128, A));
    writeFile(path, runs);
    EXPECT_EQ(readRgb(path).status, IMAGE_ERR_CORRUPT);
    // Just enough packets pass.
    Bytes enough = headerBytes({.imageType = 10, .width = 128, .height = 100});
    // The boundary case: 100 packets of 128 pixels cover 128 * 100 exactly, so the size check must
    // accept equality.
    for (int i = 0; i < 100; ++i) append(enough, runPacket(128, B));
    writeFile(path, enough);
    Read r = readRgb(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.rgb, planar(std::vector<std::vector<Rgb>>(100, repeat(B, 128))));
}

// Run-length data that end inside the picture are an error: the whole read hands nothing over,
// and the row-file handle gives the rows the data fill, then the error at the first they do not.
TEST(TargaReader, RunLengthDataThatEndEarlyAreAnErrorAtTheirRow) {
    TempDir dir;
    // Three rows of 2 promised, data for two; the raw packet is cut in its last pixel.
    Bytes file = concat({headerBytes({.imageType = 10, .width = 2, .height = 3}), runPacket(3, A), rawPacket({B, C})});
    file.resize(file.size() - 2);
    const std::string path = dir.path("cut.tga");
    writeFile(path, file);
    LeakCheck leaks;
    Read r = readRgb(path);
    EXPECT_EQ(r.status, IMAGE_ERR_READ);
    EXPECT_TRUE(r.rgb.empty());

    int status = -1;
    ImageFile *rows = imageRUX_openFile(&status, nullptr, path.c_str());
    ASSERT_NE(rows, nullptr);
    unsigned char row[6];
    EXPECT_EQ(imageRUX_getRow(rows, row, row + 2, row + 4), 0);
    EXPECT_EQ(Bytes(row, row + 6), planar({{A, A}}));
    EXPECT_EQ(imageRUX_getRow(rows, row, row + 2, row + 4), 0);
    EXPECT_EQ(Bytes(row, row + 6), planar({{A, B}}));
    EXPECT_EQ(imageRUX_getRow(rows, row, row + 2, row + 4), IMAGE_ERR_READ);
    imageRUX_closeFile(rows);
}

TEST(TargaWriter, AStoppedWriteKeepsTheRowsBeforeTheStop) {
    TempDir dir;
    const std::string path = dir.path("w.tga");
    const Bytes image = planar({{A, B, C}, {D, D, D}, {A, A, C}});
    const ImageSize size{3, 3};
    // The stop comes after 0, 1 or 2 rows. With at = 0 the file is just the header, which still
    // announces all three rows.
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        StopFunction stop(at, 6);
        // The writer has to pass on the stop function's own value, 6, and not turn it into an
        // error code.
        EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_TARGA, COLORMODE_RGB, &size, image.data(),
                                             stop.id()),
                  6);
        // The rows before the stop are in the file, bottom row first.
        Bytes expected = headerBytes({.imageType = 10, .width = 3, .height = 3, .descriptor = 0});
        // Listed in file order, so the bottom row A A C comes first. A stop at 2 leaves 18 + 8 + 4
        // = 30 bytes: the header, a run and a raw packet, and one run.
        const Bytes rows[3] = {concat({runPacket(2, A), rawPacket({C})}), runPacket(3, D), rawPacket({A, B, C})};
        for (int i = 0; i < at; ++i) append(expected, rows[i]);
        EXPECT_EQ(readFile(path), expected);
    }
}

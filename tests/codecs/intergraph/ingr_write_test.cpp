// The Intergraph writers byte by byte, and their files read back through the dispatch.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/common/group4.h"
#include "codecs/intergraph/ingr.h"
#include "color/rows.h"
#include "tests/codecs/intergraph/ingr_fixtures.h"
#include "tests/support/codec_calls.h"

using namespace vek;
using namespace vek::test;

namespace {

// The same two entries serve as red, green and blue, so map value 0 is black and value 1 is white,
// the on pixel of a bilevel row.
const unsigned char kPalette[2] = {0, 255};

// The runs of every record of a run-length file, from offset 1536, with each record's words.
struct Record {
    // The count in words covers the line word, the offset word and the runs, but not the type word
    // or itself. A record with words = 5 therefore holds 3 runs and takes 4 + 2 * 5 = 14 bytes.
    uint16_t words, line, offset;
    std::vector<uint16_t> runs;
};
// Walks the file record by record, using each record's own word count to find the next one. It
// works only on run-length files, since whatever follows the 1536-byte header is taken as records.
std::vector<Record> recordsOf(const Bytes &f) {
    std::vector<Record> out;
    for (size_t at = 1536; at + 8 <= f.size();) {
        // EXPECT lets the walk go on after a wrong type word, because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(le16(f, at), 0x5900);
        Record r{le16(f, at + 2), le16(f, at + 4), le16(f, at + 6), {}};
        // Adding 2 to i, instead of subtracting 2 from the word count, keeps the loop empty for a
        // count below 2.
        for (size_t i = 0; i + 2 < r.words; ++i) r.runs.push_back(le16(f, at + 8 + 2 * i));
        // 8 bytes of type, count, line and offset, then two bytes per run: with 5 words the step
        // is 8 + 2 * 3 = 14.
        at += 8 + 2 * size_t(r.words - 2);
        out.push_back(r);
    }
    return out;
}

// A row-planar picture whose grey values are given, one per pixel.
Bytes greyRgb(const Bytes &grey, int x, int y) {
    Bytes rgb(grey.size() * 3);
    // A row takes 3 * x bytes: x of red, x of green, x of blue. With x = 4, the grey value of
    // pixel 1 in row 0 goes to bytes 1, 5 and 9.
    for (int r = 0; r < y; ++r)
        for (int i = 0; i < x; ++i)
            for (int c = 0; c < 3; ++c) rgb[size_t(r) * 3 * x + size_t(c) * x + i] = grey[size_t(r) * x + i];
    return rgb;
}

// The 0 after the bits says that they are a plain packed bitmap; the calls that hand over
// run-length rows pass 1 there. A stop of 0 means no stop function.
int writeBitmap(const std::string &path, int type, const Bytes &bits, ImageSize size, int stop = 0) {
    return vekImage_createFileFromBitMap(path.c_str(), type, &size, bits.data(), 0, nullptr, nullptr, stop);
}

}  // namespace

TEST(IngrWrite, HeadersOfTheWholeFileWriters) {
    TempDir dir;
    const ImageSize size{10, 2};
    // 10 * 2 pixels of three bytes, all 200, so that the weighted grey of each pixel is 200 too.
    const Bytes rgb(60, 200);
    struct Case {
        const char *name;
        int type, mode, dataType, scannable, version;
    } cases[] = {{"rle", IMAGEFILE_INGR_RLE, COLORMODE_MONOCHROME, 9, 1, 2},
                 {"cot", IMAGEFILE_INGR_COT, COLORMODE_GREYSCALE, 2, 0, 3},
                 {"cit", IMAGEFILE_INGR_CIT, COLORMODE_MONOCHROME, 24, 0, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(std::string("h.") + c.name);
        ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), c.type, c.mode, &size, rgb.data(), 0), 0);
        const Bytes f = readFile(path);
        // Stops here on a short file, because the slice of 1536 bytes below would run past its
        // end. Being strictly greater, it also demands some coded data after the header.
        ASSERT_GT(f.size(), 1536u);
        // The expected header starts as zeros and the whole block is compared, so a stray value in
        // any byte not set below fails the test as well.
        Bytes want(1536, 0);
        putLe16(want, 0, 0x0908);
        putLe16(want, 2, 766);
        putLe16(want, 4, uint32_t(c.dataType));
        // Width and height, as 32-bit little-endian numbers.
        putLe32(want, 184, 10);
        putLe32(want, 188, 2);
        want[194] = 4;
        want[195] = uint8_t(c.scannable);
        want[511] = uint8_t(c.version);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 1536), want);
    }
    // The COT file is the grey values, rounded.
    const Bytes cot = readFile(dir.path("h.cot"));
    // Comparing up to the end of the file also shows that rows are not padded: 10 * 2 pixels give
    // exactly 20 bytes.
    EXPECT_EQ(Bytes(cot.begin() + 1536, cot.end()), Bytes(20, 200));
}

TEST(IngrWrite, LineRecordsOfTheTextbookRows) {
    TempDir dir;
    const std::string path = dir.path("rows.rle");
    // Two off, three on, five off as a bitmap row; two on and eight off as a map row.
    ASSERT_EQ(writeBitmap(path, IMAGEFILE_INGR_RLE, {0x38, 0x00, 0xC0, 0x00}, {10, 2}), 0);
    // Rows of 10 pixels take two bytes each. 0x38 is 00111000, so the last five off pixels are
    // three bits of the first byte and two of the second; the remaining six bits are padding and
    // must not appear in a run.
    auto records = recordsOf(readFile(path));
    ASSERT_EQ(records.size(), 2u);
    // Three runs plus the line and offset words.
    EXPECT_EQ(records[0].words, 5);
    EXPECT_EQ(records[0].line, 0);
    EXPECT_EQ(records[0].offset, 0);
    EXPECT_EQ(records[0].runs, (std::vector<uint16_t>{2, 3, 5}));
    EXPECT_EQ(records[1].line, 1);
    // Runs alternate starting with off, so a row that begins with on pixels needs an empty off run
    // in front.
    EXPECT_EQ(records[1].runs, (std::vector<uint16_t>{0, 2, 8}));

    // A row of 65535 + 10 on pixels: the full run, an empty off run, and the rest.
    const int x = 65545;
    // One byte per pixel, all on, in a row just too long for a single 16-bit run.
    const Bytes on(x, 1);
    const ImageSize wide{x, 1};
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_INGR_RLE, COLORMODE_MONOCHROME, &wide, on.data(),
                                         kPalette, kPalette, kPalette, 2, 0),
              0);
    records = recordsOf(readFile(path));
    ASSERT_EQ(records.size(), 1u);
    // The empty off run in the middle keeps the alternation, so 65535 and 10 both count as on: 0 +
    // 65535 + 0 + 10 = 65545 pixels.
    EXPECT_EQ(records[0].runs, (std::vector<uint16_t>{0, 65535, 0, 10}));
    // Type -1 names no format and leaves the reader to find it.
    const MapRead back = readMapOf(path, -1);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.pixels, on);
}

TEST(IngrWrite, LongLinesContinueInFurtherRecords) {
    TempDir dir;
    const std::string path = dir.path("long.rle");
    // 1601 alternating pixels starting on: 1602 runs, in records of 762, 762 and 78.
    const int x = 1601;
    Bytes row(x);
    // Even positions are on, so each run is one pixel long, and the first pixel being on adds the
    // empty off run in front.
    for (int i = 0; i < x; ++i) row[size_t(i)] = uint8_t(i % 2 == 0);
    Bytes map = row;
    // The second row is the first one reversed. As 1601 is odd, it also starts and ends with an on
    // pixel and splits into records in the same way.
    map.insert(map.end(), row.rbegin(), row.rend());
    const ImageSize size{x, 2};
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_INGR_RLE, COLORMODE_MONOCHROME, &size, map.data(),
                                         kPalette, kPalette, kPalette, 2, 0),
              0);
    const auto records = recordsOf(readFile(path));
    // Three records for each of the two rows.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].runs.size(), 762u);
    EXPECT_EQ(records[1].offset, 761);  // the first record's runs: 0, then 761 pixels
    // The second record has 762 runs of one pixel, so the third starts at 761 + 762 = 1523.
    EXPECT_EQ(records[2].offset, 1523);
    // What is left of the 1602 runs after two full records: 1602 - 2 * 762.
    EXPECT_EQ(records[2].runs.size(), 78u);
    // A new line starts again at offset 0, while its continuations carry the pixels already
    // covered.
    EXPECT_EQ(records[3].offset, 0);
    EXPECT_EQ(records[3].line, 1);
    // Our reader follows the continuations.
    for (int packed : {0, 1}) {
        const MapRead back = readMapOf(path, IMAGEFILE_INGR_RASTER, packed);
        ASSERT_EQ(back.status, 0);
        EXPECT_EQ(back.pixels, map);
    }
    // Run-length rows are copied in records of 762 runs the same way.
    void *rle = nullptr;
    ImageSize got{};
    // The 1 asks for run-length rows instead of packed bits, and the writer below is told the same
    // with its own 1.
    ASSERT_EQ(vekImage_readFileToBitMap(&rle, &got, path.c_str(), -1, 1, 0), 0);
    ASSERT_EQ(vekImage_createFileFromBitMap(dir.path("copy.rle").c_str(), IMAGEFILE_INGR_RLE, &got, rle, 1, nullptr,
                                            nullptr, 0),
              0);
    vekImage_freeImage(rle, &got, IMAGEFORMAT_RLEBITMAP);
    // The copy must match byte for byte, so the splits and offsets made from run-length rows are
    // those made from map rows.
    EXPECT_EQ(readFile(dir.path("copy.rle")), readFile(path));

    // Beyond 65535 pixels the offset word stays at 65535: a continuation never reads as a new line.
    const int wide = 70000;
    Bytes far(wide, 0);
    // 800 single on pixels, from 66000 to 67598. The row becomes 65535, 0, 465, then 1599 runs of
    // one pixel and a last off run of 2401: 1603 runs, hence three records.
    for (int i = 66000; i < 67600; i += 2) far[size_t(i)] = 1;
    const ImageSize farSize{wide, 1};
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_INGR_RLE, COLORMODE_MONOCHROME, &farSize, far.data(),
                                         kPalette, kPalette, kPalette, 2, 0),
              0);
    const auto farRecords = recordsOf(readFile(path));
    ASSERT_EQ(farRecords.size(), 3u);
    // The first record covers 65535 + 0 + 465 + 759 = 66759 pixels, which no longer fits in 16
    // bits. Cut to its low 16 bits it would be 1223; the writer holds it at the maximum instead.
    EXPECT_EQ(farRecords[1].offset, 65535);
    EXPECT_EQ(farRecords[2].offset, 65535);
    // The offsets no longer give the true position here, so equal pixels show that the reader gets
    // by without it.
    EXPECT_EQ(readMapOf(path, -1).pixels, far);
}

TEST(IngrWrite, BilevelThresholdIsAbove128) {
    TempDir dir;
    const Bytes grey = {128, 129, 0, 255};
    // Three equal channels make the weighted sum the grey value itself, which puts 128 and 129 on
    // either side of the threshold.
    const Bytes rgb = greyRgb(grey, 4, 1);
    const ImageSize size{4, 1};
    for (int type : {IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_CIT}) {
        SCOPED_TRACE(type);
        const std::string path = dir.path("t.int");
        ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), type, COLORMODE_MONOCHROME, &size, rgb.data(), 0), 0);
        // Both files are read with the one type IMAGEFILE_INGR_RASTER, although they were written
        // with different ones. 128 itself stays off.
        EXPECT_EQ(readMapOf(path, IMAGEFILE_INGR_RASTER).pixels, (Bytes{0, 1, 0, 1}));
    }
    // Unrounded: a weighted sum of 128.4 is on.
    const Bytes odd = {128, 128, 132};  // 0.3 * 128 + 0.59 * 128 + 0.11 * 132 = 128.44
    const std::string path = dir.path("odd.rle");
    const ImageSize one{1, 1};
    ASSERT_EQ(callWriteRgb(ingr::ingrRle_createFileFromRGB, path.c_str(), IMAGEFILE_INGR_RLE, odd.data(), &one, COLORMODE_MONOCHROME, 0, 0), 0);
    // Rounding 128.44 to 128 first would turn the pixel off, so a 1 here shows that the sum is
    // compared as it is.
    EXPECT_EQ(readMapOf(path, -1).pixels, (Bytes{1}));
}

TEST(IngrWrite, ColourModesTheBilevelWritersRefuse) {
    TempDir dir;
    const std::string path = dir.path("m.rle");
    const ImageSize size{2, 2};
    const Bytes map = {0, 1, 2, 3}, rgb(12, 9);
    // The map modes of 16 and 256 colours have no bilevel form, so the writers answer with a
    // format error instead of thresholding the indexes.
    EXPECT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_INGR_RLE, COLORMODE_16COLOR, &size, map.data(),
                                         kPalette, kPalette, kPalette, 4, 0),
              IMAGE_ERR_BAD_FORMAT);
    // The run-length writer checks the mode for true-colour input too, unlike the CIT writer at
    // the end of this test.
    EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_INGR_RLE, COLORMODE_RGB, &size, rgb.data(), 0),
              IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_INGR_CIT, COLORMODE_256COLOR, &size, map.data(),
                                         kPalette, kPalette, kPalette, 4, 0),
              IMAGE_ERR_BAD_FORMAT);
    // The CIT true-colour writer takes any mode.
    EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_INGR_CIT, COLORMODE_RGB, &size, rgb.data(), 0), 0);
}

// A count byte of 1 to 127 is followed by that many literal bytes. A count byte from 128 up is
// followed by one byte to repeat 256 - count times, so 0xFD, 5 means three fives.
TEST(IngrWrite, ByteRunLengthCode) {
    struct Case {
        Bytes plane, coded;
    };
    // Longer than the longest run of 128, so it is split: 0x80 stands for 128 and 0xB8 (184) for
    // the other 256 - 184 = 72.
    const Bytes b200(200, 0x42);
    const Case cases[] = {
        {{5, 5, 5, 7}, {0xFD, 5, 1, 7}},
        {{1, 2, 3}, {3, 1, 2, 3}},
        {b200, {0x80, 0x42, 0xB8, 0x42}},
        {{1, 2, 2}, {1, 1, 0xFE, 2}},
        {{9}, {1, 9}},
        {Bytes(129, 4), {0x80, 4, 0xFF, 4}},
    };
    for (const auto &c : cases) {
        // The encoder writes into a buffer the caller provides, which must have room for the worst
        // case. It returns the length used, and the vector is then cut to it.
        Bytes out(ingr::ingr_encodedPlaneLimit(c.plane.size()));
        out.resize(ingr::ingr_encodePlane(out.data(), c.plane.data(), c.plane.size()));
        EXPECT_EQ(out, c.coded);
    }
    // A single byte between pairs, the costliest plane: four coded bytes for each three.
    Bytes worst(300);
    // Gives 0, 1, 1, 3, 4, 4 and so on: in each group of three, one byte unlike its neighbours and
    // then a pair.
    for (size_t i = 0; i < worst.size(); ++i) worst[i] = uint8_t(i % 3 == 0 ? i : i - i % 3 + 1);
    Bytes coded300(ingr::ingr_encodedPlaneLimit(worst.size()));
    // Each group becomes a literal of two bytes and a run of two bytes, such as 1, 0, 0xFE, 1, so
    // 300 bytes grow to 100 * 4 = 400.
    EXPECT_EQ(ingr::ingr_encodePlane(coded300.data(), worst.data(), worst.size()), 400u);
    // Long literals split at 127 and decode back.
    TempDir dir;
    Bytes plane(1000);
    // The two bytes in each three that come from i * 7 differ by 7, so they never form a run with
    // each other.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i % 3 ? i * 7 : i / 100);
    Bytes coded(ingr::ingr_encodedPlaneLimit(plane.size()));
    coded.resize(ingr::ingr_encodePlane(coded.data(), plane.data(), plane.size()));
    EXPECT_LE(coded.size(), ingr::ingr_encodedPlaneLimit(plane.size()));
    // The decoder takes its input from a file reader, so the coded bytes go through a file first.
    writeFile(dir.path("plane"), coded);
    File file = File::open(dir.path("plane").c_str(), "rb");
    codec::FileReader in(file);
    Bytes back(plane.size());
    ASSERT_TRUE(ingr::ingr_decodePlane(back.data(), back.size(), in));
    EXPECT_EQ(back, plane);
    // The decoder stops once the plane is full; nothing left over means that it used up exactly
    // the bytes the encoder made.
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(IngrWrite, RoundTripsThroughTheDispatch) {
    TempDir dir;
    // 53 is not a multiple of 8, so each bitmap row ends in a partly used byte: six full bytes and
    // five bits.
    const int x = 53, y = 17;
    Bytes pixels(size_t(x) * y);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 5 + i / 53) % 7 < 3);
    const Bytes bits = bytesToBits(pixels, x, y);
    const ImageSize size{x, y};
    // The run-length and pack-byte forms hold the same picture as the map. Both types are written
    // from them, so they are freed only at the end of the test.
    unsigned short **runs = nullptr;
    ASSERT_EQ(runLengthEncodeBitmap(&runs, bits.data(), size), 0);
    unsigned char **packed = nullptr;
    ASSERT_EQ(mapToPackByte(&packed, pixels.data(), size), 0);
    // 230 and 20 lie on either side of the bilevel threshold, so the true-colour writer must
    // arrive at the same on and off pixels as the others.
    Bytes rgb(pixels.size() * 3);
    for (int r = 0; r < y; ++r)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < x; ++i) rgb[size_t(r) * 3 * x + size_t(c) * x + i] = pixels[size_t(r) * x + i] ? 230 : 20;

    for (int type : {IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_CIT}) {
        SCOPED_TRACE(type);
        const std::string path = dir.path(type == IMAGEFILE_INGR_RLE ? "r.rle" : "r.cit");
        // Must run straight after each write, since every writer reuses the same path. A failing
        // ASSERT in it leaves only the lambda, and the remaining writers are still tried.
        auto expectBack = [&](const char *what) {
            SCOPED_TRACE(what);
            const MapRead m = readMapOf(path, -1);
            ASSERT_EQ(m.status, 0);
            EXPECT_EQ(m.pixels, pixels);
            // The bitmap is read once as packed bits and once by way of run-length rows.
            for (int rle : {0, 1}) {
                const BitmapRead b = readBitmapOf(path, -1, rle);
                ASSERT_EQ(b.status, 0);
                EXPECT_EQ(b.bits, bits);
            }
        };
        ASSERT_EQ(writeBitmap(path, type, bits, size), 0);
        expectBack("bitmap");
        ASSERT_EQ(vekImage_createFileFromBitMap(path.c_str(), type, &size, runs, 1, nullptr, nullptr, 0), 0);
        expectBack("run-length bitmap");
        ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), type, COLORMODE_MONOCHROME, &size, pixels.data(), kPalette,
                                             kPalette, kPalette, 2, 0),
                  0);
        expectBack("map");
        ASSERT_EQ(vekImage_createFileFromBuffer(path.c_str(), type, COLORMODE_MONOCHROME, &size, packed,
                                                IMAGEFORMAT_PACKBYTE, kPalette, kPalette, kPalette, 2, 0, 0),
                  0);
        expectBack("pack-byte map");
        ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), type, COLORMODE_MONOCHROME, &size, rgb.data(), 0), 0);
        expectBack("rgb");
    }
    // COT: grey values, read back with the grey ramp.
    const std::string cot = dir.path("r.cot");
    // Equal channels of 230 or 20 come out as that same grey, so this format can be compared by
    // value and not just as on and off.
    ASSERT_EQ(imageRUX_createFileFromRGB(cot.c_str(), IMAGEFILE_INGR_COT, COLORMODE_GREYSCALE, &size, rgb.data(), 0), 0);
    unsigned char *back = nullptr;
    ImageSize got{};
    ASSERT_EQ(imageRUX_readFileToRGB(&back, &got, cot.c_str(), -1, nullptr, 0), 0);
    Bytes grey(rgb.size());
    for (int r = 0; r < y; ++r)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < x; ++i) grey[size_t(r) * 3 * x + size_t(c) * x + i] = pixels[size_t(r) * x + i] ? 230 : 20;
    // The reader expands each grey byte to three equal planes, laid out row by row like the input.
    EXPECT_EQ(Bytes(back, back + rgb.size()), grey);
    ruxSystem_vekFree(back);
    vekImage_freeImage(runs, const_cast<ImageSize *>(&size), IMAGEFORMAT_RLEBITMAP);
    vekImage_freeImage(packed, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
}

TEST(IngrWrite, StopsEndTheFileAfterTheRowsWritten) {
    TempDir dir;
    const int x = 24, y = 9;
    // Filled in a lambda so that the picture itself can be const.
    const Bytes pixels = [&] {
        Bytes p(size_t(x) * y);
        for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i % 5 == 0);
        return p;
    }();
    const ImageSize size{x, y};
    const std::string rle = dir.path("s.rle"), cit = dir.path("s.cit");
    {
        // The run-length map writer hands on the stop function's answer.
        StopFunction stop(3, 5);
        // Calls are counted from 0: the fourth one, number 3, comes when three rows are done, and
        // its answer 5 becomes the writer's return value.
        EXPECT_EQ(imageRUX_createFileFromMap(rle.c_str(), IMAGEFILE_INGR_RLE, COLORMODE_MONOCHROME, &size,
                                             pixels.data(), kPalette, kPalette, kPalette, 2, stop.id()),
                  5);
        // A row of 24 pixels has at most 25 runs and fits in one record, so the number of records
        // is the number of rows written.
        EXPECT_EQ(recordsOf(readFile(rle)).size(), 3u);
        EXPECT_EQ(stop.args()[3], (std::vector<int>{y, 3}));
    }
    {
        StopFunction stop(3);
        // Here no answer is given to the stop function's helper, and the bitmap writer reports an
        // abort.
        EXPECT_EQ(writeBitmap(rle, IMAGEFILE_INGR_RLE, bytesToBits(pixels, x, y), size, stop.id()), IMAGE_ERR_ABORTED);
        EXPECT_EQ(recordsOf(readFile(rle)).size(), 3u);
    }
    {
        // A stopped CIT file holds the rows coded so far, ended properly.
        StopFunction stop(4);
        EXPECT_EQ(writeBitmap(cit, IMAGEFILE_INGR_CIT, bytesToBits(pixels, x, y), size, stop.id()), IMAGE_ERR_ABORTED);
        File file = File::open(cit.c_str(), "rb");
        codec::LibtiffMessages messages;
        // The stream is opened by hand with 4 rows, past the 1536-byte header, because the file's
        // own header still names the full height of 9.
        const codec::Group4Stream stream{.file = &file, .offset = 1536, .byteCount = readFile(cit).size() - 1536,
                                         .width = x, .rows = 4, .lsbFirst = true, .messages = &messages};
        codec::Group4Decoder decoder;
        ASSERT_EQ(decoder.open(stream), 0);
        // Each of the four rows must decode without error, and the message count afterwards shows
        // that libtiff had no complaint about the end of the data either.
        for (int r = 0; r < 4; ++r) EXPECT_EQ(decoder.next(), 0);
        EXPECT_EQ(messages.count(), 0);
        MessageRecorder quiet;
        EXPECT_EQ(readMapOf(cit, -1).status, IMAGE_ERR_CORRUPT);  // nine rows promised
    }
    for (int type : {IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_COT, IMAGEFILE_INGR_CIT}) {
        // Stops at the very first call, before any row is done. A new object is made for each
        // type, so the count starts again.
        StopFunction stop(0);
        const Bytes rgb(size_t(x) * y * 3, 1);
        EXPECT_EQ(imageRUX_createFileFromRGB(cit.c_str(), type, COLORMODE_MONOCHROME, &size, rgb.data(), stop.id()),
                  IMAGE_ERR_ABORTED)
            << type;
    }
}

TEST(IngrWrite, FailuresAreReported) {
    TempDir dir;
    // 120000 pixels, one byte each in the COT file, go far beyond the 4000 bytes allowed below.
    const int x = 400, y = 300;
    Bytes rgb(size_t(x) * y * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
    const ImageSize size{x, y};
    const std::string path = dir.path("w.int");
    for (int type : {IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_COT, IMAGEFILE_INGR_CIT, IMAGEFILE_INGR_RGB}) {
        SCOPED_TRACE(type);
        {
            // The limit lasts only for this block, so the calls after it can write whole files
            // again.
            FileSizeLimit limit(4000);
            EXPECT_NE(imageRUX_createFileFromRGB(path.c_str(), type, COLORMODE_MONOCHROME, &size, rgb.data(), 0), 0);
        }
        exhaustAllocations([&] {
            return imageRUX_createFileFromRGB(path.c_str(), type, COLORMODE_MONOCHROME, &size, rgb.data(), 0);
        });
        // The directory does not exist, so opening fails. The INGR_RGB type reports it with the
        // row-file code, the other three with the image code.
        EXPECT_EQ(imageRUX_createFileFromRGB(dir.path("no/such/dir").c_str(), type, COLORMODE_MONOCHROME, &size,
                                             rgb.data(), 0),
                  type == IMAGEFILE_INGR_RGB ? ROWFILE_CANNOT_OPEN : IMAGE_ERR_CANNOT_OPEN);
    }
}

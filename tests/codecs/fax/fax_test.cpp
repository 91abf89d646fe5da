// CALS, raw fax and RLC files built byte by byte, read through the dispatch entry points.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/fax/fax.h"
#include "tests/codecs/fax/fax_fixtures.h"
#include "tests/support/codec_calls.h"

using namespace vek;
using namespace vek::test;

namespace {

// The page's map: white paper 1, black 0.
Bytes pageMap(const Bytes &black, int width, int rows) {
    // blackPage sets a bit for a black pixel, and bitsToBytes widens the bits to one byte per
    // pixel. The map numbers colours the other way round, so a black pixel comes out as 1 and is
    // flipped to 0.
    Bytes map = bitsToBytes(black, width, rows);
    for (auto &v : map) v ^= 1;
    return map;
}

}  // namespace

// Each case writes a file holding one size record and asks the dispatch for its info. The tail
// then puts the keyword off the grid, first in a file and then in a bare buffer given straight to
// the search.
TEST(Cals, TheSizeRecordIsFoundOnTheRecordGridOnly) {
    struct Case {
        const char *name;
        std::string record;
        // Index of the 128-byte record that holds the text: 0 is the very start of the file, 8
        // starts at byte 1024.
        int at;
        int status;
        ImageSize size;
    };
    const Case cases[] = {
        {"zero-padded numbers", "rpelcnt: 001728,002200", 8, 0, {1728, 2200}},
        {"first record", "rpelcnt: 40,12", 0, 0, {40, 12}},
        {"blanks before the numbers", "rpelcnt:   40,  12", 3, 0, {40, 12}},
        {"zero width", "rpelcnt: 0,100", 8, IMAGE_ERR_BAD_FORMAT, {}},
        {"negative height", "rpelcnt: 100,-5", 8, IMAGE_ERR_BAD_FORMAT, {}},
        {"one number", "rpelcnt: 100", 8, IMAGE_ERR_BAD_FORMAT, {}},
        {"not numbers", "rpelcnt: wide,tall", 8, IMAGE_ERR_BAD_FORMAT, {}},
        {"beyond 32 bits", "rpelcnt: 99999999999,5", 8, IMAGE_ERR_BAD_FORMAT, {}},
        {"other keyword", "rpelcount 40,12", 8, IMAGE_ERR_BAD_FORMAT, {}},
    };
    TempDir dir;
    const std::string path = dir.path("page.cal");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, calsFile(c.record, Bytes(10, 0), c.at));
        ImageSize size{-1, -1};
        int mode = 0;
        EXPECT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), IMAGEFILE_CALS), c.status);
        // Size and mode are compared after a success alone; a refused header makes no promise here
        // about what they hold.
        if (c.status == 0) {
            EXPECT_EQ(size.x, c.size.x);
            EXPECT_EQ(size.y, c.size.y);
            EXPECT_EQ(mode, COLORMODE_MONOCHROME);
        }
    }
    // The keyword off the 128-byte grid is not a record.
    Bytes shifted = calsFile("", Bytes(10, 0));
    // Byte 128 * 8 + 5 = 1029 lies five bytes into record 8. The text is 14 characters, copied
    // without its terminator so that the byte after it stays as calsFile left it.
    std::memcpy(shifted.data() + 128 * 8 + 5, "rpelcnt: 40,12", 14);
    writeFile(path, shifted);
    EXPECT_EQ(imageRUX_readFileInfo(nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_CALS), IMAGE_ERR_BAD_FORMAT);
    unsigned char header[256] = {};
    // Offset 130 is two bytes past the grid line at 128, so a plain substring search would find
    // the keyword and a record search must not.
    std::memcpy(header + 130, "rpelcnt", 7);
    EXPECT_EQ(fax::cals_findRecord("rpelcnt", header, sizeof header), nullptr);
    // The tail of the earlier copy stays behind at 135 and 136, so the record now reads
    // "rpelcntnt". It still matches: the search compares the keyword's own length and returns the
    // record's start.
    std::memcpy(header + 128, "rpelcnt", 7);
    EXPECT_EQ(fax::cals_findRecord("rpelcnt", header, sizeof header), reinterpret_cast<const char *>(header + 128));
}

TEST(Cals, APageReadsAsItsOwnColours) {
    TempDir dir;
    const std::string path = dir.path("page.cal");
    // A width of 70 is no multiple of 8, so the last byte of a bit row is partly padding, and a
    // reader that mistakes padding for pixels shows up.
    const int width = 70, rows = 33;
    const Bytes black = blackPage(width, rows);
    writeFile(path, calsFile("rpelcnt: 000070,000033", pageStream(black, width, rows)));
    // Both map forms, plain and pack-byte, have to give the same pixels and the same palette.
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, -1, packed);  // found by its extension
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.size.x, width);
        EXPECT_EQ(m.size.y, rows);
        EXPECT_EQ(m.pixels, pageMap(black, width, rows));
        EXPECT_EQ(m.count, 2);
        // Entry 0 is black and entry 1 white, which matches pageMap, where paper is 1.
        EXPECT_EQ(m.red, (Bytes{0, 255}));
        EXPECT_EQ(m.blue, (Bytes{0, 255}));
    }
    Bytes white = black;
    // Inverting whole bytes flips the padding too. That does no harm, because both sides go
    // through bitsToBytes, which yields the row's 70 pixels.
    for (auto &b : white) b = uint8_t(~b);
    for (int rle : {0, 1}) {
        const BitmapRead got = readBitmapOf(path, IMAGEFILE_CALS, rle);
        ASSERT_EQ(got.status, 0);
        // Set bits are the white pixels; the padding bits of each row are 0.
        EXPECT_EQ(bitsToBytes(got.bits, width, rows), bitsToBytes(white, width, rows));
    }
    unsigned char *rgb = nullptr;
    ImageSize size{};
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_CALS, nullptr, 0), 0);
    EXPECT_EQ(rgb[0], 0);                  // the frame is black
    // A row takes 3 * 70 = 210 bytes and starts with one sample per pixel, the other two channels
    // following. Index 211 is therefore the first channel of pixel (1, 1), just inside the frame.
    EXPECT_EQ(rgb[3 * width + 1], 255);    // paper inside it is white
    ruxSystem_vekFree(rgb);
}

TEST(Cals, AFileWithoutImageDataIsAReadError) {
    TempDir dir;
    const std::string path = dir.path("page.cal");
    Bytes header = calsFile("rpelcnt: 000070,000033", {});
    // 1200 bytes cut the header inside its tenth record, after the size record; 2048 bytes are the
    // complete header of 16 records with nothing behind it. The size can be told in both cases,
    // the pixels in neither.
    for (size_t length : {size_t(1200), size_t(2048)}) {
        SCOPED_TRACE(length);
        writeFile(path, Bytes(header.begin(), header.begin() + length));
        EXPECT_EQ(imageRUX_readFileInfo(nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_CALS), 0);
        EXPECT_EQ(readMapOf(path, IMAGEFILE_CALS).status, IMAGE_ERR_READ);
        EXPECT_EQ(readBitmapOf(path, IMAGEFILE_CALS, 0).status, IMAGE_ERR_READ);
        EXPECT_EQ(readBitmapOf(path, IMAGEFILE_CALS, 1).status, IMAGE_ERR_READ);
    }
}

// Data that start but run out are corrupt, unlike a file with no data at all, which is a read
// error.
TEST(Cals, CodedDataEndingEarlyAreCorrupt) {
    TempDir dir;
    MessageRecorder quiet;
    const std::string path = dir.path("page.cal");
    const Bytes black = blackPage(70, 33);
    Bytes coded = pageStream(black, 70, 33);
    // A whole stream of 33 rows for a page of 34, and a stream cut in half.
    writeFile(path, calsFile("rpelcnt: 000070,000034", coded));
    EXPECT_EQ(readMapOf(path, IMAGEFILE_CALS).status, IMAGE_ERR_CORRUPT);
    writeFile(path, calsFile("rpelcnt: 000070,000033", Bytes(coded.begin(), coded.begin() + coded.size() / 2)));
    EXPECT_EQ(readMapOf(path, IMAGEFILE_CALS).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, IMAGEFILE_CALS, 0).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, IMAGEFILE_CALS, 1).status, IMAGE_ERR_CORRUPT);
}

TEST(RawFax, EveryFileIsAPageOf1728By84) {
    TempDir dir;
    const std::string path = dir.path("page.fax");
    const Bytes black = blackPage(1728, 84);
    // The format has no header, so an empty file and junk report the same size as a real page. The
    // real page comes last on purpose: it is the file the map read after the loop finds on disk.
    for (const Bytes &bytes : {Bytes{}, Bytes(5, 0xFF), pageStream(black, 1728, 84)}) {
        writeFile(path, bytes);
        ImageSize size{};
        int mode = 0;
        // With type -1 and an empty file there is no content to recognise, so the .fax extension
        // has to decide.
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), -1), 0);
        EXPECT_EQ(size.x, 1728);
        EXPECT_EQ(size.y, 84);
        EXPECT_EQ(mode, COLORMODE_MONOCHROME);
    }
    const MapRead m = readMapOf(path, IMAGEFILE_FAX);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, pageMap(black, 1728, 84));
    // An empty file passes the info call above, yet there is nothing to decode, so reading its
    // pixels fails.
    writeFile(path, {});
    EXPECT_EQ(readMapOf(path, IMAGEFILE_FAX).status, IMAGE_ERR_READ);
}

TEST(RawFax, AStreamOfFewerRowsIsCorrupt) {
    TempDir dir;
    MessageRecorder quiet;
    const std::string path = dir.path("short.fax");
    // The stream is well formed but holds 60 of the 84 rows, so the decoder runs dry with 24 to
    // go.
    writeFile(path, pageStream(blackPage(1728, 60), 1728, 60));
    EXPECT_EQ(readMapOf(path, IMAGEFILE_FAX).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, IMAGEFILE_FAX, 0).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, IMAGEFILE_FAX, 1).status, IMAGE_ERR_CORRUPT);
}

TEST(Rlc, HeaderAndSegments) {
    TempDir dir;
    const std::string path = dir.path("set.rlc");
    // 00 0A 00 20: ten lines of 32 pixels.
    std::vector<std::vector<std::pair<int, int>>> rows(10);
    // A segment is a pair of first and last column, both included, so {0, 0} is one pixel. Rows
    // left empty here must come out as 0.
    rows[0] = {{0, 0}};                 // the first pixel only
    rows[2] = {{3, 5}, {30, 40}};       // a segment past the row's end is cut at it
    rows[3] = {{40, 50}, {7, 2}};       // outside the row, and backwards: nothing
    rows[9] = {{0, 31}};
    const Bytes file = rlcFile(32, 10, rows);
    // Two big-endian 16-bit numbers, lines first and width second: 0x000A is 10 and 0x0020 is 32.
    ASSERT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x00, 0x0A, 0x00, 0x20}));
    writeFile(path, file);
    ImageSize size{};
    int mode = 0;
    ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), -1), 0);
    EXPECT_EQ(size.x, 32);
    EXPECT_EQ(size.y, 10);
    EXPECT_EQ(mode, COLORMODE_MONOCHROME);

    // Pixels inside a segment are 1 and read as white, the rest is 0 and black.
    Bytes want(32 * 10, 0);
    want[0] = 1;
    // {30, 40} is cut to columns 30 and 31, the last two of the row.
    for (int x : {3, 4, 5, 30, 31}) want[2 * 32 + x] = 1;
    for (int x = 0; x < 32; ++x) want[9 * 32 + x] = 1;
    unsigned char *rgb = nullptr;
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_RLC, nullptr, 0), 0);
    // The first 32 bytes of a 96-byte row hold one sample per pixel. For i = 67 that is row 2,
    // column 3, at 2 * 96 + 3 = 195.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(rgb[(i / 32) * 96 + i % 32], want[i] ? 255 : 0) << i;
    ruxSystem_vekFree(rgb);
    for (int rle : {0, 1}) {
        const BitmapRead got = readBitmapOf(path, IMAGEFILE_RLC, rle);
        ASSERT_EQ(got.status, 0);
        EXPECT_EQ(bitsToBytes(got.bits, 32, 10), want);
    }
    // No pack-byte or plain map route: RLC maps only serve the true-colour read.
    EXPECT_EQ(readMapOf(path, IMAGEFILE_RLC).status, IMAGE_ERR_BAD_FORMAT);
    unsigned char r[256], g[256], b[256];
    int count = 0;
    void *map = nullptr;
    // The codec's own reader is called directly, because the dispatch refuses this type for maps.
    ASSERT_EQ(callMap(fax::rlc_readFileToMap, &map, &size, r, g, b, &count, path.c_str(), IMAGEFILE_RLC, 0, 0), 0);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(map), static_cast<unsigned char *>(map) + want.size()), want);
    EXPECT_EQ(count, 2);
    ruxSystem_vekFree(map);
}

TEST(Rlc, MissingRowsAreAReadError) {
    TempDir dir;
    const std::string path = dir.path("short.rlc");
    std::vector<std::vector<std::pair<int, int>>> rows(10, {{1, 2}});
    Bytes file = rlcFile(32, 10, rows);
    // The cuts fall inside the four-byte header, after nine of the ten six-byte rows (4 + 54 = 58
    // bytes), and one byte before the end.
    for (size_t cut : {size_t(3), size_t(4 + 6 * 9), file.size() - 1}) {
        SCOPED_TRACE(cut);
        writeFile(path, Bytes(file.begin(), file.begin() + cut));
        EXPECT_EQ(readBitmapOf(path, IMAGEFILE_RLC, 0).status, IMAGE_ERR_READ);
        EXPECT_EQ(readBitmapOf(path, IMAGEFILE_RLC, 1).status, IMAGE_ERR_READ);
    }
    // A header promising many lines in a small file is refused before anything is allocated.
    writeFile(path, rlcFile(65535, 65535, {}));
    // Declared after the file is written, so that it watches the refused read and nothing else.
    LeakCheck leaks;
    EXPECT_EQ(readBitmapOf(path, IMAGEFILE_RLC, 0).status, IMAGE_ERR_READ);
}

TEST(FaxFamily, StopsAreAborts) {
    TempDir dir;
    const std::string cal = dir.path("page.cal"), rlc = dir.path("set.rlc");
    writeFile(cal, calsFile("rpelcnt: 000070,000033", pageStream(blackPage(70, 33), 70, 33)));
    writeFile(rlc, rlcFile(32, 10, std::vector<std::vector<std::pair<int, int>>>(10, {{1, 2}})));
    for (const std::string &path : {cal, rlc}) {
        SCOPED_TRACE(path);
        for (int rle : {0, 1}) {
            StopFunction stop(3);
            // The pointer starts out non-null, so the null check below proves that the reader
            // cleared it.
            void *image = &stop;
            ImageSize size{};
            EXPECT_EQ(vekImage_readFileToBitMap(&image, &size, path.c_str(), -1, rle, stop.id()), IMAGE_ERR_ABORTED);
            EXPECT_EQ(image, nullptr);
            // Three polls let the reader go on and the fourth stops it. A count of 4 also shows
            // that no poll follows the stop, and both images must be tall enough to reach that
            // fourth poll.
            EXPECT_EQ(stop.calls(), 4);
        }
    }
}

/*
 * Checks the TIFF back end that reads and writes pictures one row at a time through function
 * pointers in an ImageFile. A small wrapper plays the part of the calling layer: it sets the sizes
 * before a create, advances the row counter before each row and closes the file at most once after
 * success or failure. The tests follow rows from stored samples to RGB and back, and check the
 * tags of created files. They also pin which files are refused and how damage or a full disk is
 * reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff.h"
#include "tests/codecs/tiff/tiff_fixtures.h"

using namespace vek::test;
using namespace vek::tiff;

namespace {

// A handle as the row-file layer hands it to a back end: cleared, sizes filled in by the caller.
struct Handle {
    ImageFile file{};
    // Starts one before the first row, because next and put raise the counter before they call the
    // back end; the first row is thus row 0.
    Handle() { file.rowCounter = -1; }
    ~Handle() {
        // Closes a file that a test left open, for example when an ASSERT returned early. After a
        // successful or failed close() the pointer is null and nothing happens here.
        if (file.close) file.close(&file);
    }
    int open(const std::string &path) { return vek::tiff::rowBackEnd.open(&file, path.c_str()); }
    int create(const std::string &path, int32_t x, int32_t y) {
        // create receives only the handle and the path, so the size must be in the handle before
        // the call.
        file.fileSize = {x, y};
        return vek::tiff::rowBackEnd.create(&file, path.c_str());
    }
    // The next row as interleaved RGB.
    Bytes next(int *status = nullptr) {
        const size_t x = size_t(file.fileSize.x);
        Bytes r(x), g(x), b(x), out;
        // getRow has no row argument; the position is passed through this counter. Calling it
        // without the increment would ask for the wrong row.
        ++file.rowCounter;
        int s = file.getRow(&file, r.data(), g.data(), b.data());
        if (status) *status = s;
        for (size_t i = 0; i < x; ++i) out.insert(out.end(), {r[i], g[i], b[i]});
        return out;
    }
    int put(const Bytes &r, const Bytes &g, const Bytes &b) {
        ++file.rowCounter;
        return file.putRow(&file, r.data(), g.data(), b.data());
    }
    int close() {
        int s = file.close(&file);
        // Cleared whatever the result, or the destructor would close the file a second time.
        file.close = nullptr;
        return s;
    }
};

}  // namespace

TEST(TiffRowFile, OrientationTagGivesTheScanlineOrientationCode) {
    TempDir dir;
    const std::string path = dir.path("o.tif");
    // Indexed by the tag value, so Orientation 6 gives expected[6] = 1. A missing tag gives the
    // same code 4 as top-left, the code that a created file also has.
    const int expected[9] = {4, 4, 5, 7, 6, 0, 1, 3, 2};  // no tag, then Orientation 1..8
    for (int orientation = 0; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        makeTiff(path, {.width = 2, .height = 1, .orientation = orientation}, Bytes{1, 2});
        Handle h;
        ASSERT_EQ(h.open(path), 0);
        EXPECT_EQ(h.file.orientation, expected[orientation]);
        EXPECT_EQ(h.file.backEndType, IMAGEFILE_TIFF_COMPRESSED);
        EXPECT_EQ(h.file.fileSize.x, 2);
        EXPECT_EQ(h.file.fileSize.y, 1);
        EXPECT_NE(h.file.getRow, nullptr);
    }
}

TEST(TiffRowFile, RowsComeOutThroughTheFilesPalette) {
    TempDir dir;
    const std::string path = dir.path("rows.tif");
    struct Case {
        const char *name;
        TiffLayout layout;  // 5 pixels wide, 1 row
        Bytes stored;
        Bytes rgb;
    };
    auto grey = [](std::initializer_list<int> v) {
        Bytes out;
        for (int g : v) out.insert(out.end(), {uint8_t(g), uint8_t(g), uint8_t(g)});
        return out;
    };
    // Samples are read from the high bits down: 0xA8 is 1, 0, 1, 0, 1 and 0x1B 0xC0 is 0, 1, 2, 3,
    // 3. Grey is spread over 0 to 255, so a 2-bit 2 becomes 2 * 85 = 170, and a 4-bit min-is-white
    // 8 becomes 255 - 8 * 17 = 119. In the palette case the indices are 1, 0, 0, 1, 1, and the
    // last nibble is padding.
    const Case cases[] = {
        {"1-bit min-is-black", {.width = 5, .height = 1, .bits = 1}, {0xA8}, grey({255, 0, 255, 0, 255})},
        {"1-bit, no photometric: min-is-white", {.width = 5, .height = 1, .bits = 1, .photometric = -1}, {0xA8},
         grey({0, 255, 0, 255, 0})},
        {"2-bit", {.width = 5, .height = 1, .bits = 2}, {0x1B, 0xC0}, grey({0, 85, 170, 255, 255})},
        {"4-bit min-is-white", {.width = 5, .height = 1, .bits = 4, .photometric = 0}, {0x0F, 0x18, 0x20},
         grey({255, 0, 238, 119, 221})},
        {"8-bit", {.width = 5, .height = 1}, {0, 1, 128, 254, 255}, grey({0, 1, 128, 254, 255})},
        {"4-bit palette",
         {.width = 5, .height = 1, .bits = 4, .photometric = 3, .colorMap = colorMapOf(4, {9, 200}, {8, 100}, {7, 50})},
         {0x10, 0x01, 0x10},
         {200, 100, 50, 9, 8, 7, 9, 8, 7, 200, 100, 50, 200, 100, 50}},
        {"rgb", {.width = 5, .height = 1, .samples = 3, .photometric = 2},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"rgba skips the fourth sample", {.width = 5, .height = 1, .samples = 4, .photometric = 2},
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeTiff(path, c.layout, c.stored);
        LeakCheck leaks;
        Handle h;
        ASSERT_EQ(h.open(path), 0);
        // Starts at a value other than 0, so that the success checked below must have been set by
        // getRow.
        int status = -1;
        EXPECT_EQ(h.next(&status), c.rgb);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(h.close(), 0);
    }
}

TEST(TiffRowFile, RefusesWhatItCannotShowAndLeavesNothingOpen) {
    TempDir dir;
    MessageHost quiet;
    const std::string path = dir.path("u.tif");
    struct Case {
        const char *name;
        TiffLayout layout;
        // Length of the stored row, such as 2 pixels * 3 samples * 2 bytes = 12 for 16-bit RGB.
        size_t bytes;
        int status;
    };
    const Case cases[] = {
        {"cmyk", {.width = 2, .height = 1, .samples = 4, .photometric = PHOTOMETRIC_SEPARATED}, 8, ROWFILE_UNSUPPORTED},
        {"16-bit rgb", {.width = 2, .height = 1, .bits = 16, .samples = 3, .photometric = 2}, 12, ROWFILE_UNSUPPORTED},
        {"16-bit grey", {.width = 2, .height = 1, .bits = 16}, 4, ROWFILE_UNSUPPORTED},
        {"3-bit grey", {.width = 8, .height = 1, .bits = 3}, 3, ROWFILE_UNSUPPORTED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeTiff(path, c.layout, Bytes(c.bytes, 0));
        LeakCheck leaks;
        Handle h;
        EXPECT_EQ(h.open(path), c.status);
        // A refused open must leave the handle without a row function or state, since a caller
        // could otherwise go on to use or release them.
        EXPECT_EQ(h.file.getRow, nullptr);
        EXPECT_EQ(h.file.backEndState, nullptr);
    }
    writeFile(path, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    Handle h;
    EXPECT_EQ(h.open(path), ROWFILE_CANNOT_OPEN);
    // The same handle is opened again, which works only if the failed attempt before it left
    // nothing behind.
    EXPECT_EQ(h.open(dir.path("missing.tif")), ROWFILE_CANNOT_OPEN);
}

TEST(TiffRowFile, RefusesTiledFiles) {
    VEK_REQUIRE_PEER("tiffcp");
    TempDir dir;
    MessageHost quiet;
    makeTiff(dir.path("s.tif"), {.width = 32, .height = 32}, Bytes(1024, 9));
    ASSERT_EQ(run("tiffcp -t -w 16 -l 16 " + shellQuote(dir.path("s.tif")) + " " + shellQuote(dir.path("t.tif"))), 0);
    LeakCheck leaks;
    Handle h;
    EXPECT_EQ(h.open(dir.path("t.tif")), ROWFILE_UNSUPPORTED);
}

TEST(TiffRowFile, CreatesLzwRgbWithTheRowFileTags) {
    TempDir dir;
    const std::string path = dir.path("c.tif");
    // A row of 1000 pixels is 3000 bytes and 8192 / 3000 gives 2 rows per strip. A row of 3000
    // pixels is 9000 bytes, where the quotient 0 is raised to 1.
    for (int32_t x : {1000, 3000}) {
        SCOPED_TRACE(x);
        {
            Handle h;
            ASSERT_EQ(h.create(path, x, 2), 0);
            EXPECT_EQ(h.file.orientation, 4);
            EXPECT_EQ(h.file.backEndType, IMAGEFILE_TIFF_COMPRESSED);
            EXPECT_NE(h.file.putRow, nullptr);
            Bytes plane(size_t(x), 50);
            EXPECT_EQ(h.put(plane, plane, plane), 0);
            EXPECT_EQ(h.put(plane, plane, plane), 0);
            EXPECT_EQ(h.close(), 0);
        }
        const Bytes bytes = readFile(path);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x49, 0x49, 42, 0}));
        TiffTags tags(path);
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags.u32(TIFFTAG_SUBFILETYPE), 0u);
        EXPECT_EQ(tags.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
        EXPECT_EQ(tags.u32(TIFFTAG_IMAGEWIDTH), uint32_t(x));
        EXPECT_EQ(tags.u16(TIFFTAG_BITSPERSAMPLE), 8);
        EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), COMPRESSION_LZW);
        EXPECT_EQ(tags.u16(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
        EXPECT_EQ(tags.u16(TIFFTAG_SAMPLESPERPIXEL), 3);
        EXPECT_EQ(tags.u16(TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
        EXPECT_EQ(tags.u32(TIFFTAG_ROWSPERSTRIP), x == 1000 ? 2u : 1u);
        // Absence is checked in the directory's own bytes, because libtiff can answer with a
        // default for a tag that is not stored.
        const auto stored = directoryTags(bytes);
        for (uint16_t absent : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_RESOLUTIONUNIT}) {
            SCOPED_TRACE(absent);
            EXPECT_EQ(std::count(stored.begin(), stored.end(), absent), 0);
        }
    }
}

TEST(TiffRowFile, RowsWiderThanAnyFixedBufferRoundTrip) {
    TempDir dir;
    const std::string path = dir.path("wide.tif");
    const int32_t x = 7001, y = 3;  // 21003 bytes per scanline
    std::vector<Bytes> planes;
    for (int i = 0; i < 3 * y; ++i) {
        Bytes p(static_cast<size_t>(x));
        // The step i + 1 differs between the nine planes: at k = 1 the first three hold 1, 3 and
        // 5. A plane or row put in the wrong place is therefore noticed.
        for (int32_t k = 0; k < x; ++k) p[size_t(k)] = uint8_t(k * (i + 1) + i);
        planes.push_back(p);
    }
    {
        LeakCheck leaks;
        Handle h;
        ASSERT_EQ(h.create(path, x, y), 0);
        for (int j = 0; j < y; ++j) EXPECT_EQ(h.put(planes[3 * j], planes[3 * j + 1], planes[3 * j + 2]), 0);
        EXPECT_EQ(h.close(), 0);
    }
    LeakCheck leaks;
    Handle h;
    ASSERT_EQ(h.open(path), 0);
    for (int j = 0; j < y; ++j) {
        SCOPED_TRACE(j);
        Bytes expected;
        for (int32_t k = 0; k < x; ++k)
            expected.insert(expected.end(), {planes[3 * j][size_t(k)], planes[3 * j + 1][size_t(k)],
                                             planes[3 * j + 2][size_t(k)]});
        EXPECT_EQ(h.next(), expected);
    }
    // Beyond the last row nothing is read.
    int status = 0;
    // The counter becomes 3 here, equal to the height, so this is the first row past the end.
    h.next(&status);
    EXPECT_EQ(status, ROWFILE_END);
}

TEST(TiffRowFile, CloseReportsThatTheFileCouldNotBeCompleted) {
    TempDir dir;
    const std::string path = dir.path("full.tif");
    Handle h;
    {
        // The header fits; the strip and the directory, written at close, do not.
        FileSizeLimit limit(16);
        ASSERT_EQ(h.create(path, 40, 2), 0);
        Bytes plane(40, 7);
        // Both rows succeed although the disk is full: at 120 bytes a row they fit in one strip,
        // which libtiff buffers until the file is closed. Only close can report the failure.
        EXPECT_EQ(h.put(plane, plane, plane), 0);
        EXPECT_EQ(h.put(plane, plane, plane), 0);
        MessageHost quiet;
        EXPECT_EQ(h.close(), IMAGE_ERROR);
    }
}

TEST(TiffRowFile, ADamagedStripGivesAnErrorAndABlackRow) {
    TempDir dir;
    MessageHost quiet;
    const std::string path = dir.path("d.tif");
    makeTiff(path, {.width = 64, .height = 2, .compression = COMPRESSION_LZW, .rowsPerStrip = 1}, Bytes(128, 200));
    uint64_t second = 0;
    {
        // The offsets array belongs to the open TIFF, so the value is copied out before this block
        // closes it.
        TiffTags tags(path);
        uint64_t *offsets = nullptr;
        ASSERT_EQ(TIFFGetField(tags.get(), TIFFTAG_STRIPOFFSETS, &offsets), 1);
        second = offsets[1];
    }
    Bytes bytes = readFile(path);
    // An LZW stream that starts with a code beyond the table.
    for (size_t i = 0; i < 4; ++i) bytes[size_t(second) + i] = 0xFF;
    writeFile(path, bytes);
    LeakCheck leaks;
    Handle h;
    ASSERT_EQ(h.open(path), 0);
    int status = -1;
    // One row per strip confines the damage to the second row; the first still gives 64 pixels * 3
    // channels of 200.
    EXPECT_EQ(h.next(&status), Bytes(192, 200));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(h.next(&status), Bytes(192, 0));
    EXPECT_EQ(status, IMAGE_ERROR);
}


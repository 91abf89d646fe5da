/*
 * Checks how the reading entry points pick a reader, what status they return and who owns the
 * result. The plain ReadDispatch tests cover requests that reach no reader; RowFileRead runs the
 * row-file path on files held in memory, and CodecRead puts a recording fake in the routes of
 * chosen types. The tests hand in pointers preset to kSentinel, so a null afterwards proves that
 * the entry point cleared them. Nearly the same rule runs through both fixtures: a failed read
 * hands null, and a successful one hands a block the test must free. The exception is a stopped
 * row-file read, which hands the part it has.
 */
#include <gtest/gtest.h>

#include "color/rows.h"
#include "tests/io/dispatch_fakes.h"

using namespace vek;
using namespace vek::test;

namespace {

// A non-null address that is no real block, so an output left untouched differs from one set to
// null. It must not be read or freed.
unsigned char *const kSentinel = reinterpret_cast<unsigned char *>(16);

// One status per entry point; pointersNull holds only if all four image pointers came back null.
struct AllReads {
    int info, rgb, map, ext, bitmap;
    bool pointersNull = true;
};

// For calls expected to fail: it drops the pointers without freeing them, so a successful read
// would leak its image.
AllReads readEveryWay(const std::string &name, int type) {
    AllReads r{};
    ImageSize size{};
    int mode = 0, origin = 0, count = 0;
    unsigned char red[256], green[256], blue[256];
    r.info = imageRUX_readFileInfo(&size, &mode, &origin, name.c_str(), type);
    unsigned char *rgb = kSentinel, *map = kSentinel;
    void *ext = kSentinel, *bitmap = kSentinel;
    r.rgb = imageRUX_readFileToRGB(&rgb, &size, name.c_str(), type, nullptr, 0);
    r.map = imageRUX_readFileToMap(&map, &size, red, green, blue, &count, name.c_str(), type, 0);
    r.ext = vekImage_extReadFileToMap(&ext, &size, red, green, blue, &count, name.c_str(), type, 1, 0);
    r.bitmap = vekImage_readFileToBitMap(&bitmap, &size, name.c_str(), type, 0, 0);
    r.pointersNull = !rgb && !map && !ext && !bitmap;
    return r;
}

}  // namespace

// A type that cannot be resolved counts as a bad format even when the file is missing: nothing
// gets as far as an open, so IMAGE_ERR_CANNOT_OPEN does not appear here.
TEST(ReadDispatch, UnroutableFilesAreBadFormatEverywhere) {
    LeakCheck leaks;
    TempDir dir;
    writeFile(dir.path("picture.eps"), Bytes(64, 'x'));
    writeFile(dir.path("noise.zzz"), Bytes(64, 0x5A));
    const struct {
        const char *what;
        std::string name;
        int type;
    } cases[] = {
        {"eps resolves to type 6, which has no reader", dir.path("picture.eps"), -1},
        {"unknown extension, no probe matches", dir.path("noise.zzz"), -1},
        {"unknown extension, missing file", dir.path("missing.zzz"), -1},
        {"a code without a record", dir.path("noise.zzz"), 99},
        {"type far beyond", dir.path("noise.zzz"), 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AllReads r = readEveryWay(c.name, c.type);
        EXPECT_EQ(r.info, IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(r.rgb, IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(r.map, IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(r.ext, IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(r.bitmap, IMAGE_ERR_BAD_FORMAT);
        EXPECT_TRUE(r.pointersNull);
    }
}

// Nothing here creates a.x, yet the answer is a bad format and not a failed open: the route is
// looked up before the file is touched. Each list holds the types without a reader for that one
// entry point, so a type may be missing from one list and present in another.
TEST(ReadDispatch, TypesWithoutAReaderForTheEntryPoint) {
    int count = 0;
    unsigned char red[256], green[256], blue[256];
    ImageSize size{};
    for (int type : {6, 8}) {
        unsigned char *rgb = kSentinel;
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, "a.x", type, nullptr, 0), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(rgb, nullptr);
        EXPECT_EQ(imageRUX_readFileInfo(&size, nullptr, nullptr, "a.x", type), IMAGE_ERR_BAD_FORMAT);
    }
    for (int type : {1, 2, 4, 6, 8, 12, 16, 18, 24, 99}) {
        void *ext = kSentinel;
        EXPECT_EQ(vekImage_extReadFileToMap(&ext, &size, red, green, blue, &count, "a.x", type, 0, 0),
                  IMAGE_ERR_BAD_FORMAT)
            << type;
        EXPECT_EQ(ext, nullptr);
    }
    for (int type : {1, 2, 5, 7, 9, 18}) {
        void *bitmap = kSentinel;
        EXPECT_EQ(vekImage_readFileToBitMap(&bitmap, &size, "a.x", type, 0, 0), IMAGE_ERR_BAD_FORMAT) << type;
        EXPECT_EQ(bitmap, nullptr);
    }
}

// Members are destroyed in reverse order, so memory goes before leaks does. The back end counts
// opens and closes, which lets the tests see a file left open.
class RowFileRead : public ::testing::Test {
protected:
    LeakCheck leaks;
    MemoryBackEnd memory;

    struct Result {
        int status;
        unsigned char *image;
        ImageSize size;
    };
    Result read(const char *name, const ImageSize *requested = nullptr, int stop = 0, int type = -1) {
        // The status starts as a success, but the pointer and the size of -5 x -5 are values no
        // read should leave behind.
        Result r{0, kSentinel, {-5, -5}};
        r.status = imageRUX_readFileToRGB(&r.image, &r.size, name, type, requested, stop);
        return r;
    }
    // Copies the planar RGB bytes, three a pixel, and frees the image. Call it once for each
    // result that has an image; the pointer is null afterwards.
    Bytes take(Result &r) {
        Bytes b(r.image, r.image + size_t(r.size.x) * size_t(r.size.y) * 3);
        ruxSystem_vekFree(r.image);
        r.image = nullptr;
        return b;
    }
};

TEST_F(RowFileRead, TopDownAndBottomUpFilesComeOutTopFirst) {
    for (int orientation : {4, 0, 6, 2}) {
        SCOPED_TRACE(orientation);
        memory.add("t.rgb", 3, 4, orientation);
        auto r = read("t.rgb");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.size.x, 3);
        EXPECT_EQ(r.size.y, 4);
        const Bytes image = take(r);
        // The low two bits of the orientation carry the origin: 6 & 3 and 2 & 3 give 2, bottom up,
        // while 4 and 0 give 0, top down. Bottom up, the image's row 0 is the file's row 3. A row
        // is 3 pixels of 3 bytes, hence the steps of 9.
        const bool bottomUp = (orientation & 3) == 2;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(Bytes(image.begin() + y * 9, image.begin() + (y + 1) * 9),
                      memory.row("t.rgb", bottomUp ? 3 - y : y));
    }
}

TEST_F(RowFileRead, InfoReportsSizeTrueColourAndOrigin) {
    memory.add("i.rgb", 6, 5, 6);
    ImageSize size{};
    // The origin goes in as 9, so the 2 expected below, from orientation 6 (6 & 3), must have been
    // written by the call.
    int mode = 0, origin = 9;
    EXPECT_EQ(imageRUX_readFileInfo(&size, &mode, &origin, "i.rgb", -1), 0);
    EXPECT_EQ(size.x, 6);
    EXPECT_EQ(size.y, 5);
    EXPECT_EQ(mode, COLORMODE_RGB);
    EXPECT_EQ(origin, 2);
    EXPECT_EQ(memory.opens, memory.closes);
}

TEST_F(RowFileRead, RequestedSizeIsDeliveredExactly) {
    memory.add("s.rgb", 4, 2);
    const ImageSize same{4, 2}, half{2, 2};
    auto r = read("s.rgb", &same);
    ASSERT_EQ(r.status, 0);
    // A request for the file's own size returns the rows byte for byte, without resampling.
    EXPECT_EQ(take(r), memory.files["s.rgb"].rows);
    r = read("s.rgb", &half);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.size.x, 2);
    EXPECT_EQ(r.size.y, 2);
    const Bytes image = take(r);
    // Halving the width from 4 to 2 makes output column 0 the mean of columns 0 and 1, with the
    // integer division dropping a half.
    EXPECT_EQ(image[0], (sample(0, 0, 0) + sample(0, 1, 0)) / 2);
}

TEST_F(RowFileRead, AStopHandsThePartImageWithStatusOne) {
    memory.add("p.rgb", 2, 6);
    // Lets three calls pass and returns 42 at the fourth, whose arguments are 6 rows in all and 3
    // done. The entry point answers 1, not 42.
    StopFunction stop(3, 42);
    auto r = read("p.rgb", nullptr, stop.id());
    EXPECT_EQ(r.status, 1);
    ASSERT_NE(r.image, nullptr);
    ASSERT_EQ(r.size.y, 6);
    const Bytes image = take(r);
    const Bytes &file = memory.files["p.rgb"].rows;
    // Rows are 2 x 3 = 6 bytes: the first 18 bytes are the three rows read, the other 18 have to
    // be zero and not whatever the allocation held.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 3 * 6, image.begin()));
    EXPECT_EQ(Bytes(image.begin() + 3 * 6, image.end()), Bytes(3 * 6, 0));
    EXPECT_EQ(stop.args()[3], (std::vector<int>{6, 3}));
}

TEST_F(RowFileRead, FailuresHandNothing) {
    memory.add("f.rgb", 2, 3);
    // The open's refusal comes back in the reading entry points' terms; a PICT name is read
    // through the same open.
    int openStatus = 0;
    EXPECT_EQ(imageRUX_openFile(&openStatus, nullptr, "none.rgb"), nullptr);
    EXPECT_EQ(openStatus, ROWFILE_CANNOT_OPEN);
    for (int type : {-1, 4}) {
        auto r = read("none.rgb", nullptr, 0, type);
        EXPECT_EQ(r.status, IMAGE_ERR_CANNOT_OPEN);
        EXPECT_EQ(r.image, nullptr);
    }
    // Makes a row read fail after the open has succeeded; -1 below switches the failure off again.
    memory.failGetAt = 1;
    auto r = read("f.rgb");
    EXPECT_EQ(r.status, IMAGE_ERR_READ);
    EXPECT_EQ(r.image, nullptr);
    memory.failGetAt = -1;
    // A negative requested height is reported as a lack of memory, not as a bad argument.
    const ImageSize negative{2, -3};
    r = read("f.rgb", &negative);
    EXPECT_EQ(r.status, IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(r.image, nullptr);
    // The body has to return the status and free what it got on both outcomes. On a failure the
    // image is null, so the free must accept null.
    exhaustAllocations([&] {
        auto got = read("f.rgb");
        if (got.status != 0) {
            EXPECT_EQ(got.image, nullptr);
        }
        ruxSystem_vekFree(got.image);
        return got.status;
    });
    // Holds after the failures as well: a read that breaks off must still close its file.
    EXPECT_EQ(memory.opens, memory.closes);
}

// The fake records the calls made to it and hands out its own map, palette and size, so a test can
// check both which reader ran and what became of its rows.
class CodecRead : public ::testing::Test {
protected:
    LeakCheck leaks;
    FakeCodec fake;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = -1;
    ImageSize size{};

    // The row-planar RGB that the dispatch should make of a map, worked out apart from it. In a 2
    // x 2 picture, y = 1 and i = 0 look up map[2] and fill out[6] with red, out[8] with green and
    // out[10] with blue.
    Bytes rgbOf(const Bytes &map) const {
        Bytes out(map.size() * 3);
        const size_t x = size_t(fake.size.x);
        for (int y = 0; y < fake.size.y; ++y)
            for (size_t i = 0; i < x; ++i) {
                const unsigned char k = map[size_t(y) * x + i];
                out[size_t(y) * 3 * x + i] = fake.red[k];
                out[size_t(y) * 3 * x + x + i] = fake.green[k];
                out[size_t(y) * 3 * x + 2 * x + i] = fake.blue[k];
            }
        return out;
    }
};

TEST_F(CodecRead, MapReadersAreConvertedToRgb) {
    fake.install({IMAGEFILE_GIF});
    unsigned char *image = kSentinel;
    ASSERT_EQ(imageRUX_readFileToRGB(&image, &size, "a.gif", -1, nullptr, 0), 0);
    ASSERT_NE(fake.last("readMap"), nullptr);
    // The conversion needs one index byte a pixel, so it must not ask the reader for packed rows.
    EXPECT_EQ(fake.last("readMap")->packed, 0);
    EXPECT_EQ(Bytes(image, image + 12), rgbOf(fake.map));
    ruxSystem_vekFree(image);
}

TEST_F(CodecRead, AFailedReaderHandsNothing) {
    // Readers that fail (or stop) with the rows they made: those are released here.
    fake.install({IMAGEFILE_GIF, IMAGEFILE_TIFF_COMPRESSED});
    fake.readStatus = IMAGE_ERR_CORRUPT;
    fake.handOnFailure = true;
    for (const char *name : {"a.gif", "a.tif"}) {
        SCOPED_TRACE(name);
        unsigned char *image = kSentinel;
        EXPECT_EQ(imageRUX_readFileToRGB(&image, &size, name, -1, nullptr, 0), IMAGE_ERR_CORRUPT);
        EXPECT_EQ(image, nullptr);
    }
    // GIF goes through the map reader and the compressed TIFF through the RGB reader, once each: a
    // failure does not send the dispatch on to another reader.
    EXPECT_EQ(fake.countOf("readMap"), 1);
    EXPECT_EQ(fake.countOf("readRgb"), 1);
}

TEST_F(CodecRead, ConversionStopHandsNothing) {
    fake.install({IMAGEFILE_GIF});
    // Stops at the first call with 5. Here the callback's own value comes back and no part image,
    // unlike a row-file read, which answers 1 and hands its rows.
    StopFunction stop(0, 5);
    unsigned char *image = kSentinel;
    EXPECT_EQ(imageRUX_readFileToRGB(&image, &size, "a.gif", -1, nullptr, stop.id()), 5);
    EXPECT_EQ(image, nullptr);
}

TEST_F(CodecRead, RequestedSizeScalesTheResult) {
    fake.install({IMAGEFILE_GIF});
    // Wider and lower than the fake's picture, so both axes are resampled.
    const ImageSize requested{4, 1};
    unsigned char *image = kSentinel;
    ASSERT_EQ(imageRUX_readFileToRGB(&image, &size, "a.gif", -1, &requested, 0), 0);
    EXPECT_EQ(size.x, 4);
    EXPECT_EQ(size.y, 1);
    ruxSystem_vekFree(image);
    exhaustAllocations([&] {
        unsigned char *got = kSentinel;
        int status = imageRUX_readFileToRGB(&got, &size, "a.gif", -1, &requested, 0);
        if (status != 0) {
            EXPECT_EQ(got, nullptr);
        }
        ruxSystem_vekFree(got);
        return status;
    });
}

TEST_F(CodecRead, BmpChoosesByTheInfoMode) {
    fake.install({IMAGEFILE_BMP});
    for (int mode : {COLORMODE_RGB, COLORMODE_256COLOR, 0}) {
        SCOPED_TRACE(mode);
        // The fake keeps its calls across reads; without this, calls[0] and calls[1] would be
        // those of the first mode.
        fake.calls.clear();
        fake.infoMode = mode;
        unsigned char *image = kSentinel;
        ASSERT_EQ(imageRUX_readFileToRGB(&image, &size, "a.bmp", -1, nullptr, 0), 0);
        // Freed ahead of the ASSERT, which would otherwise leave the test with the image still
        // held.
        ruxSystem_vekFree(image);
        ASSERT_GE(fake.calls.size(), 2u);
        EXPECT_EQ(fake.calls[0].op, "info");
        // Only COLORMODE_RGB selects the RGB reader; a mode of 0 goes to the map reader like a
        // palette mode.
        EXPECT_EQ(fake.calls[1].op, mode == COLORMODE_RGB ? "readRgb" : "readMap");
    }
}

TEST_F(CodecRead, JpegDeliversRgbOrAMapByItsCount) {
    fake.install({IMAGEFILE_JPEG});
    // A count of 0 says the map reader delivered planar RGB instead of indices. Those 2 x 2 x 3 =
    // 12 bytes pass through unchanged, while the count of 2 below sends the indices through the
    // palette.
    fake.count = 0;
    fake.map = planarPicture(2, 2);  // true colour instead of a map
    unsigned char *image = kSentinel;
    ASSERT_EQ(imageRUX_readFileToRGB(&image, &size, "a.jpg", -1, nullptr, 0), 0);
    EXPECT_EQ(Bytes(image, image + 12), fake.map);
    ruxSystem_vekFree(image);
    fake.count = 2;
    fake.map = {1, 1, 0, 0};
    ASSERT_EQ(imageRUX_readFileToRGB(&image, &size, "a.jpg", -1, nullptr, 0), 0);
    EXPECT_EQ(Bytes(image, image + 12), rgbOf(fake.map));
    ruxSystem_vekFree(image);
}

// The caller asks for packed rows each time. For types with passed = 1 the reader receives that
// request; for the others it is asked for a plain map, and the dispatch packs the rows itself.
TEST_F(CodecRead, PackedRequestsByType) {
    fake.install({IMAGEFILE_GIF, IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_CIT, IMAGEFILE_INGR_TG4, IMAGEFILE_FAX,
                  IMAGEFILE_CALS, IMAGEFILE_INGR_COT, IMAGEFILE_TIFF});
    const struct {
        int type, passed;
    } cases[] = {{7, 1}, {0, 1}, {17, 1}, {13, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        void *image = kSentinel;
        ASSERT_EQ(vekImage_extReadFileToMap(&image, &size, red, green, blue, &count, "a.x", c.type, 1, 0), 0);
        EXPECT_EQ(fake.last("readMap")->packed, c.passed);
        EXPECT_EQ(fake.last("readMap")->type, c.type);
        if (c.passed) {
            ruxSystem_vekFree(image);  // the fake hands its plain map whatever it is asked
            continue;
        }
        // The plain map of a reader without pack-byte rows reaches the caller packed.
        auto **rows = static_cast<unsigned char **>(image);
        Bytes got;
        for (int y = 0; y < size.y; ++y) {
            Bytes row(size_t(size.x));
            // Each row is packed on its own and reached through a table of row pointers, so it is
            // expanded row by row to size.x bytes.
            packByteDecode(row.data(), row.size(), rows[y]);
            got.insert(got.end(), row.begin(), row.end());
        }
        EXPECT_EQ(got, fake.map);
        // A packed image is a table and separate rows, so it needs the size and the format to be
        // freed; the plain map above is one block.
        vekImage_freeImage(image, &size, IMAGEFORMAT_PACKBYTE);
    }
}

TEST_F(CodecRead, PlainRequestsOfPlainReadersStayPlain) {
    fake.install({IMAGEFILE_CALS});
    void *image = kSentinel;
    ASSERT_EQ(vekImage_extReadFileToMap(&image, &size, red, green, blue, &count, "a.cal", -1, 0, 0), 0);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(image), static_cast<unsigned char *>(image) + 4), fake.map);
    ruxSystem_vekFree(image);
}

TEST_F(CodecRead, PackingAPlainMapFailsCleanly) {
    fake.install({IMAGEFILE_INGR_CIT});
    // The reader's map, then the row table and each row: every failure hands nothing and leaks nothing.
    exhaustAllocations([&] {
        // Set afresh in each run, so the null expected below is the work of that run.
        void *image = kSentinel;
        const int status = vekImage_extReadFileToMap(&image, &size, red, green, blue, &count, "a.cit", -1, 1, 0);
        if (status != 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            vekImage_freeImage(image, &size, IMAGEFORMAT_PACKBYTE);
        }
        return status;
    });
}

TEST_F(CodecRead, InfoStartsTheOriginAtZero) {
    fake.install({IMAGEFILE_BMP});
    fake.infoMode = COLORMODE_256COLOR;
    // Starts at 9, so the 0 expected below shows that the origin was written.
    int mode = 0, origin = 9;
    ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, &origin, "a.bmp", -1), 0);
    EXPECT_EQ(origin, 0);
    EXPECT_EQ(mode, COLORMODE_256COLOR);
    EXPECT_EQ(fake.last("info")->type, IMAGEFILE_BMP);
}

TEST_F(CodecRead, BitmapReadersGetTheRleFlag) {
    fake.install({IMAGEFILE_TIFF_COMPRESSED});
    void *image = kSentinel;
    ASSERT_EQ(vekImage_readFileToBitMap(&image, &size, "a.tif", -1, 1, 0), 0);
    EXPECT_EQ(fake.last("readBitmap")->rle, 1);
    EXPECT_EQ(fake.last("readBitmap")->type, IMAGEFILE_TIFF_COMPRESSED);
    ruxSystem_vekFree(image);
}

// A null name is refused before the route is looked up: type 1 has no map reader and gives a bad
// format for a.x above, but a failed open here.
TEST(ReadDispatch, NullNamesCannotBeOpened) {
    ImageSize size{};
    int count = 0;
    unsigned char red[256], green[256], blue[256];
    unsigned char *rgb = kSentinel;
    void *map = kSentinel;
    for (int type : {-1, 1, 3, 7}) {
        EXPECT_EQ(imageRUX_readFileInfo(&size, nullptr, nullptr, nullptr, type), IMAGE_ERR_CANNOT_OPEN);
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, nullptr, type, nullptr, 0), IMAGE_ERR_CANNOT_OPEN);
        EXPECT_EQ(vekImage_extReadFileToMap(&map, &size, red, green, blue, &count, nullptr, type, 0, 0),
                  IMAGE_ERR_CANNOT_OPEN);
        EXPECT_EQ(rgb, nullptr);
        EXPECT_EQ(map, nullptr);
    }
    int status = 0;
    EXPECT_EQ(imageRUX_openFile(&status, nullptr, nullptr), nullptr);
    // The row-file open reports in its own set of codes, not in the IMAGE_ERR ones of the entry
    // points above.
    EXPECT_EQ(status, ROWFILE_CANNOT_OPEN);
}


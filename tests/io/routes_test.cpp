// Every entry point for every type code: which reader or writer it reaches, with which packed,
// rle, mode and quality values, and whether the written file is tagged.
#include <gtest/gtest.h>

#include <sstream>

#include "color/rows.h"
#include "io/formats.h"
#include "tests/io/dispatch_fakes.h"

using namespace vek;
using namespace vek::test;

namespace {

// One row of the table: a type code and, for each entry point, the text Routes::reached must build
// for it. The writer macros fill the last seven fields by position, so reordering the fields means
// reordering every macro as well.
struct Expected {
    int type;
    const char *info, *toRgb, *extMap, *bitmap;                // reading
    // fromMap is called with mode 3 and four colours, fromMapMono with mode 5 and two. The fields
    // starting with ext belong to calls that pass a quality of 77.
    const char *fromRgb, *extFromRgb, *fromMap, *fromMapMono;  // writing
    const char *extFromMap, *fromBitmap, *packedBuffer;
};

// Readers: "row" is the row-file path, "bad" IMAGE_ERR_BAD_FORMAT. Writers: m mode, q quality,
// p packed, r rle; "tag" when the file was tagged. Targa files are written through the memory
// back end in place of the Targa one.
constexpr const char *kBad = "bad";
// What toRgb shows for a type whose RGB read goes through its map reader, asked for a plain map.
// Types 5, 9 and 10 ask for the information first and so spell out "info readMap p0".
constexpr const char *kMapRead = "readMap p0";
// Writers of a type with a map writer for every palette mode and an RGB writer.
#define PALETTE_WRITERS                                                                                      \
    "writeRgb m3 q0 tag", "writeRgb m3 q0 tag", "writeMap m3 p0 tag", "writeMap m5 p0 tag", "writeMap m3 p0 tag", \
        "writeMap m5 p0 tag", "writeMap m3 p1 tag"
// Writers of a type with an RGB writer only.
#define RGB_WRITERS                                                                                           \
    "writeRgb m3 q0 tag", "writeRgb m3 q0 tag", "writeRgb m3 q0 tag", "writeRgb m5 q0 tag", "writeRgb m3 q0 tag", \
        "writeRgb m5 q0 tag", "writeRgb m3 q0 tag"
#define NO_WRITERS kBad, kBad, kBad, kBad, kBad, kBad, kBad
// Differs from PALETTE_WRITERS only in the bitmap column: the bits go to a bitmap writer, and that
// file is not tagged.
#define INGR_BITMAP_WRITERS                                                                                   \
    "writeRgb m3 q0 tag", "writeRgb m3 q0 tag", "writeMap m3 p0 tag", "writeMap m5 p0 tag", "writeMap m3 p0 tag", \
        "writeBitmap r0", "writeMap m3 p1 tag"
// Differs from INGR_BITMAP_WRITERS only for the two-colour map in mode 5, which goes to the RGB
// writer instead of the map writer.
#define TIFF_WRITERS                                                                                          \
    "writeRgb m3 q0 tag", "writeRgb m3 q0 tag", "writeMap m3 p0 tag", "writeRgb m5 q0 tag", "writeMap m3 p0 tag", \
        "writeBitmap r0", "writeMap m3 p1 tag"

// Type 18 shows the quality rule: calls without a quality arrive as q15 and are tagged, calls with
// 77 arrive as q77 and are not. For the other types with an RGB writer the same 77 arrives as q0.
// Type 4 reads through the row files but writes through its codec, and type 16 has rows to read
// and no writer.
const Expected kTable[] = {
    {0, "info", "readRgb", "readMap p1", "readBitmap r1", TIFF_WRITERS},
    {1, "row", "row", kBad, kBad, "row tag", "row tag", "row tag", "row tag", "row tag", "row tag", "row tag"},
    {2, "row", "row", kBad, kBad, "row tag", "row tag", "row tag", "row tag", "row tag", "row tag", "row tag"},
    {3, "info", "readRgb", "readMap p1", "readBitmap r1", TIFF_WRITERS},
    {4, "row", "row", kBad, kBad, PALETTE_WRITERS},
    {5, "info", "info readMap p0", "readMap p1", kBad, PALETTE_WRITERS},
    {6, kBad, kBad, kBad, kBad, RGB_WRITERS},
    {7, "info", kMapRead, "readMap p1", kBad, PALETTE_WRITERS},
    {8, kBad, kBad, kBad, kBad, PALETTE_WRITERS},
    {9, "info", "info readMap p0", "readMap p1", kBad, PALETTE_WRITERS},
    {10, "info", "info readMap p0", "readMap p1", kBad, PALETTE_WRITERS},
    {11, "info", kMapRead, "readMap p1", kBad, PALETTE_WRITERS},
    {12, "info", "readRgb", kBad, kBad, RGB_WRITERS},
    {13, "info", kMapRead, "readMap p0", "readBitmap r1", INGR_BITMAP_WRITERS},
    {14, "info", kMapRead, "readMap p1", kBad, PALETTE_WRITERS},
    {15, "info", kMapRead, "readMap p1", kBad, PALETTE_WRITERS},
    {16, "row", "row", kBad, kBad, NO_WRITERS},
    {17, "info", kMapRead, "readMap p1", kBad, RGB_WRITERS},
    {18, "info", kMapRead, kBad, kBad, "writeRgb m3 q15 tag", "writeRgb m3 q77", "writeRgb m3 q15 tag",
     "writeRgb m5 q15 tag", "writeRgb m3 q77", "writeRgb m5 q15 tag", "writeRgb m3 q77"},
    {19, "info", kMapRead, "readMap p0", "readBitmap r1", INGR_BITMAP_WRITERS},
    {20, "info", kMapRead, "readMap p0", "readBitmap r1", NO_WRITERS},
    {21, "info", kMapRead, "readMap p0", "readBitmap r1", NO_WRITERS},
    {22, "info", kMapRead, "readMap p0", "readBitmap r1", NO_WRITERS},
    {23, "info", kMapRead, "readMap p1", "readBitmap r1", NO_WRITERS},
    {24, "info", kMapRead, kBad, "readBitmap r1", NO_WRITERS},
    {25, "info", kMapRead, "readMap p1", kBad, NO_WRITERS},
    {99, kBad, kBad, kBad, kBad, NO_WRITERS},  // a code without a record
};

// Holds the fakes that stand in for codecs, files and tagging. An entry point is called, the fakes
// record what it reached, and reached turns the record into the text the table holds.
class Routes : public ::testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them; what they
    // allocate and release falls within its lifetime.
    LeakCheck leaks;
    TagRecordingHost tags;
    MemoryBackEnd memory;
    FakeCodec fake;
    const ImageSize size{2, 2};
    // The indexes 0 to 3 match the four entries of red, green and blue below. A larger index here
    // would need longer colour tables.
    const Bytes map = {0, 1, 3, 2};
    const Bytes rgb = planarPicture(2, 2);
    const Bytes bitmap = {0x80, 0x40};
    const unsigned char red[4] = {10, 200, 0, 90}, green[4] = {20, 210, 255, 90}, blue[4] = {30, 220, 0, 90};

    void SetUp() override {
        // Code 99 is left out on purpose, so its row in the table shows what a code without a
        // record answers.
        std::initializer_list<int> all = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
        fake.install(all);
        // The 2 x 2 file that the row-file types read; the test opens this name for every type.
        memory.add("f.rgb", 2, 2);
        formats::replaceRowBackEnd(IMAGEFILE_TARGA, formats::of(IMAGEFILE_INGR_RGB).rowBackEnd);
    }
    // Runs before the members are destroyed, so the Targa record has let go of the borrowed back
    // end by the time memory goes away.
    void TearDown() override { formats::replaceRowBackEnd(IMAGEFILE_TARGA, nullptr); }

    // What one call reached, then forgets it.
    std::string reached(int type, int status) {
        std::ostringstream out;
        for (const auto &c : fake.calls) {
            if (out.tellp() > 0) out << ' ';
            out << c.op;
            // The type is printed only when a call reached the codec of another type. The table
            // never names a type, so such a call always fails the comparison.
            if (c.type != type) out << " type" << c.type;
            if (c.op == "readMap") out << " p" << c.packed;
            if (c.op == "readBitmap") out << " r" << c.rle;
            // rfind at position 0 is a test for the prefix "write". writeBitmap is left out
            // because its text carries only the rle value.
            if (c.op.rfind("write", 0) == 0 && c.op != "writeBitmap") out << " m" << c.mode;
            if (c.op == "writeRgb") out << " q" << c.quality;
            if (c.op == "writeMap") out << " p" << c.packed;
            if (c.op == "writeBitmap") out << " r" << c.rle;
        }
        // With no codec call recorded, the status has to tell the route: 0 means that the row
        // files did the work, IMAGE_ERR_BAD_FORMAT that the type was refused. Another status is
        // printed as a number and matches no row.
        if (fake.calls.empty()) {
            if (status == IMAGE_ERR_BAD_FORMAT) out << "bad";
            else if (status == 0) out << "row";
            else out << "status " << status;
        } else if (status != 0) {
            out << " status " << status;
        }
        if (!tags.tags.empty()) out << " tag";
        // Emptied so that the next call starts from nothing. For this reason reached must be
        // called exactly once after each entry point; a skipped call would add its record to the
        // next one's text.
        fake.calls.clear();
        tags.tags.clear();
        return out.str();
    }
};

TEST_F(Routes, EveryTypeAndEntryPoint) {
    unsigned char **packed = nullptr;
    // Packs the same map once for all types; the buffer entry point at the end of the loop takes
    // these rows.
    ASSERT_EQ(mapToPackByte(&packed, map.data(), size), 0);
    for (const Expected &e : kTable) {
        SCOPED_TRACE("type " + std::to_string(e.type));
        const int t = e.type;
        ImageSize got{};
        int mode = 0, origin = 0, count = 0;
        unsigned char r[256], g[256], b[256];

        int status = imageRUX_readFileInfo(&got, &mode, &origin, "f.rgb", t);
        EXPECT_EQ(reached(t, status), e.info);

        // Null beforehand, so that after a refused read the release below is not given a stray
        // pointer.
        unsigned char *image = nullptr;
        status = imageRUX_readFileToRGB(&image, &got, "f.rgb", t, nullptr, 0);
        ruxSystem_vekFree(image);
        EXPECT_EQ(reached(t, status), e.toRgb);

        void *any = nullptr;
        // The 1 asks for packed rows. Where the table says p1 the request goes on to the reader;
        // where it says p0, as for types 13 and 19 to 22, the reader is asked for a plain map
        // instead.
        status = vekImage_extReadFileToMap(&any, &got, r, g, b, &count, "f.rgb", t, 1, 0);
        if (std::string(e.extMap) == "readMap p0") {
            // A reader of plain maps only: the dispatch packs its map into the rows asked for.
            ASSERT_EQ(status, 0);
            auto **rows = static_cast<unsigned char **>(any);
            // Decodes each row and compares it with its slice of the fake's map, so a wrong row
            // order or width shows up as well as wrong packing.
            for (int y = 0; y < fake.size.y; ++y) {
                Bytes row(size_t(fake.size.x));
                packByteDecode(row.data(), row.size(), rows[y]);
                EXPECT_EQ(row, Bytes(fake.map.begin() + y * fake.size.x, fake.map.begin() + (y + 1) * fake.size.x));
            }
            // The packed result is a table of row pointers, so it is released with its size and
            // format; the other branch releases its result as a single block.
            vekImage_freeImage(any, &got, IMAGEFORMAT_PACKBYTE);
        } else {
            ruxSystem_vekFree(any);
        }
        EXPECT_EQ(reached(t, status), e.extMap);
        // The plain entry point asks every reader for a plain map.
        image = nullptr;
        status = imageRUX_readFileToMap(&image, &got, r, g, b, &count, "f.rgb", t, 0);
        ruxSystem_vekFree(image);
        // The expected text is derived from extMap and needs no column of its own: a type refused
        // there is refused here, and any other gets p0 even where the table says p1, as for type
        // 7.
        EXPECT_EQ(reached(t, status), std::string(e.extMap) == kBad ? kBad : "readMap p0");

        any = nullptr;
        // The 1 arrives at the reader as its rle value, which is the r1 in the table.
        status = vekImage_readFileToBitMap(&any, &got, "f.rgb", t, 1, 0);
        ruxSystem_vekFree(any);
        EXPECT_EQ(reached(t, status), e.bitmap);

        status = imageRUX_createFileFromRGB("w.rgb", t, 3, &size, rgb.data(), 0);
        EXPECT_EQ(reached(t, status), e.fromRgb);
        status = imageRUX_extCreateFileFromRGB("w.rgb", t, 3, &size, rgb.data(), 77, 0);
        EXPECT_EQ(reached(t, status), e.extFromRgb);
        status = imageRUX_createFileFromMap("w.rgb", t, 3, &size, map.data(), red, green, blue, 4, 0);
        EXPECT_EQ(reached(t, status), e.fromMap);
        // Only the indexes 0 and 1, to go with the count of two colours and mode 5, the mono mode.
        const Bytes twoColours = {0, 1, 1, 0};
        status = imageRUX_createFileFromMap("w.rgb", t, 5, &size, twoColours.data(), red, green, blue, 2, 0);
        EXPECT_EQ(reached(t, status), e.fromMapMono);
        status = imageRUX_extCreateFileFromMap("w.rgb", t, 3, &size, map.data(), red, green, blue, 4, 77, 0);
        EXPECT_EQ(reached(t, status), e.extFromMap);
        // No mode is passed. A type without a bitmap writer gets mode 5 all the same, through its
        // map writer (type 10) or its RGB writer (type 12).
        status = vekImage_createFileFromBitMap("w.rgb", t, &size, bitmap.data(), 0, red, green, 0);
        EXPECT_EQ(reached(t, status), e.fromBitmap);
        // The rows are packed already, so a map writer must see p1 here, where the plain map calls
        // above give p0.
        status = vekImage_createFileFromBuffer("w.rgb", t, 3, &size, packed, IMAGEFORMAT_PACKBYTE, red, green, blue,
                                               4, 77, 0);
        EXPECT_EQ(reached(t, status), e.packedBuffer);
    }
    // Released after the loop because every type shares these rows. The cast is needed since
    // vekImage_freeImage takes a pointer to a size that is not const, while the fixture's size is
    // const.
    vekImage_freeImage(packed, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
}

}  // namespace

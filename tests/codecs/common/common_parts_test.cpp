// The parts every codec is built on: indexed pictures, index rows for writers, the bounded reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/common/file_reader.h"
#include "codecs/common/index_rows.h"
#include "codecs/common/indexed_image.h"
#include "color/rows.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

// Row y of a test picture: index (y * 7 + column) % 13.
void fillRow(unsigned char *row, int32_t y, int32_t x) {
    // Neighbouring rows start seven apart modulo 13 (0, 7, 1, 8, ...), so a row stored in a
    // neighbour's place changes the picture.
    for (int32_t i = 0; i < x; ++i) row[i] = uint8_t((y * 7 + i) % 13);
}

// Flattens either form to one byte per pixel so that both can be compared with the same
// expectation. A packed picture is a table of row pointers, each decoded on its own; a plain one
// is a single block whose rows follow each other without padding.
Bytes picture(void *image, const ImageSize &size, bool packed) {
    Bytes out(size_t(size.x) * size_t(size.y));
    for (int32_t y = 0; y < size.y; ++y) {
        unsigned char *dest = out.data() + size_t(y) * size_t(size.x);
        if (packed)
            packByteDecode(dest, size_t(size.x), static_cast<unsigned char **>(image)[y]);
        else
            std::copy_n(static_cast<unsigned char *>(image) + size_t(y) * size_t(size.x), size.x, dest);
    }
    return out;
}

}  // namespace

TEST(IndexedImage, RowsInAnyOrderMakeThePictureAndRowsNeverReachedAreZero) {
    const ImageSize size{11, 70};
    for (bool growing : {false, true}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "growing " << growing << " packed " << packed);
            LeakCheck leaks;
            codec::IndexedImage image;
            ASSERT_EQ(growing ? image.createGrowing(size, packed, tag("tstr"), tag("tste"))
                              : image.create(size, packed, tag("tstr"), tag("tste")),
                      0);
            // Starts as all zeros because only five of the 70 rows are delivered below; the others
            // must read back as index 0 in both forms.
            Bytes expected(size_t(size.x) * size_t(size.y), 0);
            for (int32_t y : {3, 0, 69, 40, 41}) {
                // A row is asked for, filled and then finished before the next one is requested.
                // The order 3, 0, 69, 40, 41 jumps back, to the last row and between neighbours,
                // so growth cannot rely on rows arriving from the top.
                unsigned char *row = image.row(y);
                ASSERT_NE(row, nullptr);
                fillRow(row, y, size.x);
                ASSERT_EQ(image.finishRow(y), 0);
                fillRow(expected.data() + size_t(y) * size_t(size.x), y, size.x);
            }
            // From here the picture belongs to the test, which frees it in the format it was built
            // in.
            void *handed = image.release();
            ASSERT_NE(handed, nullptr);
            EXPECT_EQ(picture(handed, size, packed), expected);
            ImageSize s = size;
            vekImage_freeImage(handed, &s, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
        }
    }
}

TEST(IndexedImage, AGrowingPictureCostsOnlyTheRowsDelivered) {
    // A claim of 100000 rows of 1000 pixels whose data end after ten rows.
    const ImageSize size{1000, 100000};
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        // Declared outside the inner block so that it still exists, and can be read, after the
        // image has been destroyed.
        LargestRequest memory;
        {
            codec::IndexedImage image;
            ASSERT_EQ(image.createGrowing(size, packed, tag("tstr"), tag("tste")), 0);
            for (int32_t y = 0; y < 10; ++y) {
                fillRow(image.row(y), y, size.x);
                ASSERT_EQ(image.finishRow(y), 0);
            }
        }  // the reader fails here: nothing is handed over
        // Ten rows are about 10,000 bytes. The 128 KiB limit also rules out a full table of row
        // pointers for the packed form, since 100000 pointers of eight bytes would need 800,000
        // bytes in one request.
        EXPECT_LE(memory.largest, size_t(128) << 10);  // of the 100 MB the file claims
    }
}

TEST(IndexedImage, FailedAllocationsHandNothing) {
    const ImageSize size{9, 50};
    for (bool growing : {false, true})
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "growing " << growing << " packed " << packed);
            // The callback builds a whole picture from scratch and returns its status, so it can
            // be run again with a failure at another allocation. It must free what it receives on
            // success, and on failure it leaves everything to the image's destructor.
            exhaustAllocations([&] {
                codec::IndexedImage image;
                int status = growing ? image.createGrowing(size, packed, tag("tstr"), tag("tste"))
                                     : image.create(size, packed, tag("tstr"), tag("tste"));
                for (int32_t y = 0; status == 0 && y < size.y; ++y) {
                    unsigned char *row = image.row(y);
                    if (!row) return IMAGE_ERR_NO_MEMORY;
                    fillRow(row, y, size.x);
                    status = image.finishRow(y);
                }
                if (status) return status;
                void *handed = image.release();
                // Handing over can fail too, even after every row was finished, so a null result
                // counts as out of memory.
                if (!handed) return IMAGE_ERR_NO_MEMORY;
                ImageSize s = size;
                vekImage_freeImage(handed, &s, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
                return 0;
            });
        }
}

TEST(IndexRows, MapPackByteAndGreyRowsGiveTheirIndices) {
    const ImageSize size{5, 2};
    const Bytes map = {1, 2, 3, 4, 5, 9, 9, 9, 0, 1};
    // Ten bytes leave spare room: five pixels coded as one literal run take six.
    unsigned char coded[2][10];
    unsigned char *rows[2] = {coded[0], coded[1]};
    packByteEncode(coded[0], map.data(), 5);
    packByteEncode(coded[1], map.data() + 5, 5);
    const unsigned char pal[3] = {1, 2, 3};
    for (bool packed : {false, true}) {
        codec::IndexRows source;
        ASSERT_EQ(source.fromMap(packed ? static_cast<const void *>(rows) : map.data(), size, packed, {pal, pal, pal, 3},
                                 tag("tstc")),
                  0);
        // Row 1 is fetched before row 0, so the source may not depend on ascending order. Both
        // calls within one expression must return the same address, because together they form a
        // single range.
        EXPECT_EQ(Bytes(source.row(1), source.row(1) + 5), Bytes(map.begin() + 5, map.end()));
        EXPECT_EQ(Bytes(source.row(0), source.row(0) + 5), Bytes(map.begin(), map.begin() + 5));
        EXPECT_EQ(source.palette().count, 3);
    }
    const Bytes rgb = {0, 255, 10, 20, 30, 0, 255, 10, 20, 30, 0, 255, 10, 20, 30};  // one row, planes
    codec::IndexRows grey;
    ASSERT_EQ(grey.fromRgbGrey(rgb.data(), {5, 1}, tag("tstc")), 0);
    // The three planes are identical, so red, green and blue agree in each pixel and the grey
    // value equals them whatever the weights.
    EXPECT_EQ(Bytes(grey.row(0), grey.row(0) + 5), (Bytes{0, 255, 10, 20, 30}));
    EXPECT_EQ(grey.palette().count, 256);
    // Grey indices go with a ramp in which entry i has the value i.
    EXPECT_EQ(grey.palette().red[200], 200);
}

TEST(FileReader, FieldsInBothOrdersAndAStickyFailureAtTheEnd) {
    TempDir dir;
    const std::string path = dir.path("f");
    writeFile(path, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    File f = File::open(path.c_str(), "rb");
    codec::FileReader in(f);
    EXPECT_EQ(in.length(), 7u);
    // The bytes 01 02 read low byte first give 0x0201, and the next two, 03 04, read high byte
    // first give 0x0304. Four of seven bytes are then used, which leaves three.
    EXPECT_EQ(in.le16(), 0x0201);
    EXPECT_EQ(in.be16(), 0x0304);
    EXPECT_EQ(in.remaining(), 3u);
    EXPECT_TRUE(in);
    EXPECT_EQ(in.le32(), 0u);  // only three bytes are left: nothing is read
    EXPECT_FALSE(in);
    EXPECT_EQ(in.next(), -1);  // the failure stays
    File g = File::open(path.c_str(), "rb");
    // A failed reader stays failed, so each further case opens the file again with a new one.
    codec::FileReader again(g);
    EXPECT_TRUE(again.seek(5));
    EXPECT_EQ(again.be16(), 0x0607);
    // The two bytes at offsets 5 and 6 were the last, so skipping even one more must fail.
    EXPECT_FALSE(again.skip(1));
    File h = File::open(path.c_str(), "rb");
    codec::FileReader far(h);
    EXPECT_FALSE(far.seek(8));
}

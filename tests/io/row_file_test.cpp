/*
 * Exercises reading and writing image files one row at a time, against an in-memory back end and
 * at the end against a real TIFF file. A caller opens or creates a file, moves rows with
 * imageRUX_getRow or imageRUX_putRow until ROWFILE_END, then closes it. When the file size and the
 * caller's size differ, the rows pass through a scaler that must give the same bytes as
 * imageRUX_resize. A scaled write can still owe rows after the last put, so the tests look at
 * written files after the close. The fixture's MemoryBackEnd holds the files, counts calls and
 * injects failures.
 */
#include <gtest/gtest.h>

#include "tests/io/dispatch_fakes.h"

using namespace vek;
using namespace vek::test;

namespace {

// One row as three separate planes, filled by get and sent by put. The planes start as zeros,
// which lets a test see that a refused get wrote nothing.
struct Rows {
    Bytes red, green, blue;
    explicit Rows(int width) : red(size_t(width)), green(size_t(width)), blue(size_t(width)) {}
    int get(ImageFile *f) { return imageRUX_getRow(f, red.data(), green.data(), blue.data()); }
    int put(ImageFile *f) { return imageRUX_putRow(f, red.data(), green.data(), blue.data()); }
    // Joins the planes as red, green, blue, the order in which the memory back end stores a row.
    Bytes planar() const {
        Bytes b = red;
        b.insert(b.end(), green.begin(), green.end());
        b.insert(b.end(), blue.begin(), blue.end());
        return b;
    }
};

class RowFile : public ::testing::Test {
protected:
    LeakCheck leaks;
    MemoryBackEnd memory;
};

}  // namespace

TEST_F(RowFile, ReadsRowsInFileOrderThenEnds) {
    memory.add("a.rgb", 3, 2, 6);
    int status = -1;
    ImageFile *f = imageRUX_openFile(&status, nullptr, "a.rgb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(f->orientation, 6);  // passed on, rows never reordered
    ImageSize size{};
    imageRUX_getImageSize(&size, f);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
    Rows rows(3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(rows.get(f), 0);
        EXPECT_EQ(rows.planar(), memory.row("a.rgb", i));
    }
    Rows untouched(3);
    EXPECT_EQ(untouched.get(f), ROWFILE_END);
    EXPECT_EQ(untouched.planar(), Bytes(9, 0));
    imageRUX_closeFile(f);
    EXPECT_EQ(memory.closes, 1);
}

TEST_F(RowFile, ReducedWidthAveragesPairs) {
    memory.add("w.rgb", 4, 2);
    int status = -1;
    const ImageSize requested{2, 2};
    ImageFile *f = imageRUX_openFile(&status, &requested, "w.rgb");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->scaling, 0);
    Rows rows(2);
    // Heights are equal, so row i comes from file row i, the first one included.
    for (int y = 0; y < 2; ++y) {
        ASSERT_EQ(rows.get(f), 0);
        for (int x = 0; x < 2; ++x) {
            // The shift by 9 divides by 512, which with the factor 256 halves the sum and drops
            // the fraction: 10 and 13 give 23 * 256 = 5888, and 5888 >> 9 = 11.
            EXPECT_EQ(rows.red[x], ((sample(0, 2 * x, y) + sample(0, 2 * x + 1, y)) * 256) >> 9);
            EXPECT_EQ(rows.blue[x], ((sample(2, 2 * x, y) + sample(2, 2 * x + 1, y)) * 256) >> 9);
        }
    }
    EXPECT_EQ(rows.get(f), ROWFILE_END);
    imageRUX_closeFile(f);
}

TEST_F(RowFile, EnlargedHeightInterpolatesRows) {
    memory.add("h.rgb", 1, 2);
    const ImageSize requested{1, 4};
    ImageFile *f = imageRUX_openFile(nullptr, &requested, "h.rgb");
    ASSERT_NE(f, nullptr);
    Rows rows(1);
    const int s0 = sample(1, 0, 0), s1 = sample(1, 0, 1);
    // The second file row counts for 0, 1/4, 1/2 and then 1, so the last output row is that row
    // itself: 40 and 80 give 40, 50, 60, 80.
    const int expected[4] = {s0, (3 * s0 + s1) / 4, (s0 + s1) / 2, s1};
    for (int y = 0; y < 4; ++y) {
        ASSERT_EQ(rows.get(f), 0);
        EXPECT_EQ(rows.green[0], expected[y]) << y;
    }
    imageRUX_closeFile(f);
}

TEST_F(RowFile, OpenFailures) {
    int status = 0;
    EXPECT_EQ(imageRUX_openFile(&status, nullptr, "missing.rgb"), nullptr);
    EXPECT_NE(status, 0);
    memory.add("a.rgb", 8, 8);
    // Narrower and lower than the 8 by 8 file, so the scaling set-up is part of what runs under
    // exhaustAllocations.
    const ImageSize requested{3, 5};
    exhaustAllocations([&] {
        int st = -1;
        ImageFile *f = imageRUX_openFile(&st, &requested, "a.rgb");
        if (f) imageRUX_closeFile(f);
        return st;
    });
    const ImageSize negative{-1, 3};
    // A negative size is reported as a memory failure, not as IMAGE_ERR_BAD_ARG.
    EXPECT_EQ(imageRUX_openFile(&status, &negative, "a.rgb"), nullptr);
    EXPECT_EQ(status, IMAGE_ERR_NO_MEMORY);
}

TEST_F(RowFile, CreateResolvesTheTypeFromTheName) {
    const ImageSize size{2, 2};
    int status = 0;
    // gif has no row back end.
    EXPECT_EQ(imageRUX_createFile(&status, "a.gif", nullptr, &size, -1), nullptr);
    EXPECT_EQ(status, ROWFILE_WRONG_FORMAT);
    // An explicit type wins over the name: 9 is refused although .rgb would be accepted.
    EXPECT_EQ(imageRUX_createFile(&status, "a.rgb", nullptr, &size, 9), nullptr);
    EXPECT_EQ(status, ROWFILE_WRONG_FORMAT);
    // An unknown extension makes an Intergraph RGB file.
    ImageFile *f = imageRUX_createFile(&status, "a.xyz", nullptr, &size, -1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, 0);
    // The two refused calls made no file in the back end.
    EXPECT_EQ(memory.creates, 1);
    imageRUX_closeFile(f);
    EXPECT_EQ(memory.files.count("a.xyz"), 1u);
    EXPECT_EQ(imageRUX_createFile(&status, "a.rgb", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(status, IMAGE_ERR_BAD_ARG);
}

TEST_F(RowFile, UnscaledWriteStoresRowsAndEnds) {
    const ImageSize size{2, 2};
    ImageFile *f = imageRUX_createFile(nullptr, "w.rgb", nullptr, &size, 1);
    ASSERT_NE(f, nullptr);
    const Bytes pic = planarPicture(2, 2);
    for (int y = 0; y < 2; ++y) {
        const unsigned char *row = pic.data() + y * 6;
        EXPECT_EQ(imageRUX_putRow(f, row, row + 2, row + 4), 0);
    }
    // The image height fixes the number of puts; the third row is refused and, as the checks after
    // the close show, not stored.
    EXPECT_EQ(imageRUX_putRow(f, pic.data(), pic.data(), pic.data()), ROWFILE_END);
    imageRUX_closeFile(f);
    EXPECT_EQ(memory.files["w.rgb"].rows, pic);
    EXPECT_EQ(memory.files["w.rgb"].rowsWritten, (std::vector<int>{0, 1}));
}

TEST_F(RowFile, ScaledWritesFillTheWholeFile) {
    struct Case {
        const char *name;
        ImageSize image, file;
    };
    const Case cases[] = {
        {"one row enlarged", {2, 1}, {3, 3}},
        {"enlarged", {2, 2}, {4, 5}},
        {"reduced", {4, 4}, {2, 2}},
        {"width only", {4, 3}, {2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file size comes before the image size in the call, the reverse of the table.
        ImageFile *f = imageRUX_createFile(nullptr, "s.rgb", &c.file, &c.image, 1);
        ASSERT_NE(f, nullptr);
        // A picture of one colour per plane keeps its colour at any size.
        Rows rows(c.image.x);
        std::fill(rows.red.begin(), rows.red.end(), 40);
        std::fill(rows.green.begin(), rows.green.end(), 128);
        std::fill(rows.blue.begin(), rows.blue.end(), 255);
        for (int y = 0; y < c.image.y; ++y) EXPECT_EQ(rows.put(f), 0);
        // The end depends on image rows, not file rows: in the first case the second put is
        // refused although the file has three rows.
        EXPECT_EQ(rows.put(f), ROWFILE_END);
        imageRUX_closeFile(f);
        const MemoryPicture &pic = memory.files["s.rgb"];
        ASSERT_EQ(int(pic.rowsWritten.size()), c.file.y);
        for (int y = 0; y < c.file.y; ++y)
            for (int x = 0; x < c.file.x; ++x) {
                // A row takes 3 * file.x bytes, plane after plane: in a file 3 wide, green at x 2
                // of row 1 is byte 9 + 3 + 2 = 14. The margin of 1 allows for rounding.
                EXPECT_NEAR(pic.rows[size_t(y) * 3 * c.file.x + x], 40, 1);
                EXPECT_NEAR(pic.rows[size_t(y) * 3 * c.file.x + c.file.x + x], 128, 1);
                EXPECT_NEAR(pic.rows[size_t(y) * 3 * c.file.x + 2 * c.file.x + x], 255, 1);
            }
    }
}

TEST_F(RowFile, ScaledCreateFailsCleanlyWithoutMemory) {
    const ImageSize image{5, 3}, file{9, 7};
    memory.creates = 0;
    exhaustAllocations([&] {
        int status = -1;
        ImageFile *f = imageRUX_createFile(&status, "m.rgb", &file, &image, 1);
        if (f) imageRUX_closeFile(f);
        return status;
    });
    // A memory failure is found before the back end makes a file.
    EXPECT_EQ(memory.creates, 1);
}

TEST_F(RowFile, ReducedWriteAveragesBlocks) {
    const ImageSize image{4, 4}, file{2, 2};
    ImageFile *f = imageRUX_createFile(nullptr, "r.rgb", &file, &image, 1);
    ASSERT_NE(f, nullptr);
    const Bytes pic = planarPicture(4, 4);
    for (int y = 0; y < 4; ++y) {
        const unsigned char *row = pic.data() + y * 12;
        imageRUX_putRow(f, row, row + 4, row + 8);
    }
    imageRUX_closeFile(f);
    const Bytes &out = memory.files["r.rgb"].rows;
    for (int y = 0; y < 2; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < 2; ++x) {
                // Each output pixel is the mean of a 2 by 2 block, with the fraction dropped.
                const int sum = sample(p, 2 * x, 2 * y) + sample(p, 2 * x + 1, 2 * y) + sample(p, 2 * x, 2 * y + 1) +
                                sample(p, 2 * x + 1, 2 * y + 1);
                EXPECT_EQ(out[size_t(y) * 6 + size_t(p) * 2 + x], sum / 4);
            }
}

TEST_F(RowFile, InternalCloseReportsFailures) {
    const ImageSize size{2, 2};
    memory.closeStatus = IMAGE_ERROR;
    ImageFile *f = rowfile::create(nullptr, "c.rgb", nullptr, &size, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rowfile::close(f), IMAGE_ERROR);
    // Rows a scaled write still owes are written at close; their failure is reported.
    memory.closeStatus = 0;
    memory.failPutAt = 1;
    // One image row feeds three file rows, so rows remain to be written after the single put.
    const ImageSize image{2, 1}, file{2, 3};
    f = rowfile::create(nullptr, "c.rgb", &file, &image, 1);
    ASSERT_NE(f, nullptr);
    Rows rows(2);
    // The put itself succeeds; the failing row is one that the close writes.
    EXPECT_EQ(rows.put(f), 0);
    EXPECT_EQ(rowfile::close(f), IMAGE_ERROR);
}

TEST_F(RowFile, BackgroundColourAndFileSize) {
    MemoryPicture &pic = memory.add("b.rgb", 5, 7);
    pic.background[0] = 1, pic.background[1] = 2, pic.background[2] = 3;
    // The 9s show that four bytes are written, the last as 0.
    unsigned char colour[4] = {9, 9, 9, 9};
    EXPECT_EQ(imageRUX_getImageBgColor(colour, "b.rgb", -1), 0);
    EXPECT_EQ(Bytes(colour, colour + 4), (Bytes{1, 2, 3, 0}));
    // Type 2 fails both when the name gives it, as here, and when it is passed outright, as in the
    // next call.
    EXPECT_EQ(imageRUX_getImageBgColor(colour, "b.tga", -1), IMAGE_ERROR);
    EXPECT_EQ(imageRUX_getImageBgColor(colour, "b.rgb", 2), IMAGE_ERROR);
    EXPECT_EQ(imageRUX_getImageBgColor(colour, "none.rgb", 1), ROWFILE_CANNOT_OPEN);
    ImageSize size{};
    EXPECT_EQ(imageRUX_getFileSize(&size, "b.rgb"), 0);
    EXPECT_EQ(size.x, 5);
    EXPECT_EQ(size.y, 7);
    EXPECT_NE(imageRUX_getFileSize(&size, "none.rgb"), 0);
    // Both queries open the file for themselves and must close it again, on the failed paths too.
    EXPECT_EQ(memory.opens, memory.closes);
}

TEST_F(RowFile, ScaledRowsMatchTheInMemoryResize) {
    // Reading a file at another size and writing an image to a file of another size both give
    // what imageRUX_resize makes of the same picture.
    const std::pair<ImageSize, ImageSize> cases[] = {
        {{5, 3}, {9, 7}}, {{9, 7}, {5, 3}}, {{6, 2}, {4, 5}}, {{3, 8}, {7, 3}}, {{4, 4}, {4, 9}}, {{7, 1}, {2, 6}},
    };
    // The sizes cover growth and reduction in both directions, a mix of the two, an unchanged
    // width and a single source row.
    for (const auto &[from, to] : cases) {
        SCOPED_TRACE(std::to_string(from.x) + "x" + std::to_string(from.y) + " -> " + std::to_string(to.x) + "x" +
                     std::to_string(to.y));
        const Bytes picture = planarPicture(from.x, from.y);
        unsigned char *resized = nullptr;
        ASSERT_EQ(imageRUX_resize(&resized, &to, picture.data(), &from, 0), 0);
        const Bytes expected(resized, resized + size_t(to.x) * size_t(to.y) * 3);
        ruxSystem_vekFree(resized);

        memory.add("in.rgb", from.x, from.y);
        ImageFile *f = imageRUX_openFile(nullptr, &to, "in.rgb");
        ASSERT_NE(f, nullptr);
        Bytes read;
        Rows rows(to.x);
        for (int y = 0; y < to.y; ++y) {
            ASSERT_EQ(rows.get(f), 0);
            const Bytes row = rows.planar();
            read.insert(read.end(), row.begin(), row.end());
        }
        // The end comes after the requested height, whatever the height of the file.
        EXPECT_EQ(rows.get(f), ROWFILE_END);
        imageRUX_closeFile(f);
        EXPECT_EQ(read, expected);

        // Here from is the image and to is the file, so the scaler works on the way in.
        f = imageRUX_createFile(nullptr, "out.rgb", &to, &from, 1);
        ASSERT_NE(f, nullptr);
        for (int y = 0; y < from.y; ++y) {
            const unsigned char *row = picture.data() + size_t(y) * 3 * size_t(from.x);
            ASSERT_EQ(imageRUX_putRow(f, row, row + from.x, row + 2 * from.x), 0);
        }
        // The close writes the rows still owed, so it must come before the comparison.
        imageRUX_closeFile(f);
        EXPECT_EQ(memory.files["out.rgb"].rows, expected);
        EXPECT_EQ(int(memory.files["out.rgb"].rowsWritten.size()), to.y);
    }
}

TEST_F(RowFile, ScaledTiffRoundTripWithAPeer) {
    // A real back end under the scaler: the written file is what the in-memory resize makes,
    // as ImageMagick reads it, and a scaled read of it is the resize of that.
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string name = dir.path("scaled.tif");
    const ImageSize image{4, 3}, file{7, 5}, back{3, 2};
    const Bytes picture = planarPicture(image.x, image.y);
    auto resized = [](const Bytes &from, ImageSize fromSize, ImageSize to) {
        unsigned char *out = nullptr;
        // EXPECT because the ASSERT macros return without a value, which a lambda that returns
        // Bytes cannot do.
        EXPECT_EQ(imageRUX_resize(&out, &to, from.data(), &fromSize, 0), 0);
        Bytes b(out, out + size_t(to.x) * size_t(to.y) * 3);
        ruxSystem_vekFree(out);
        return b;
    };
    int status = -1;
    ImageFile *f = imageRUX_createFile(&status, name.c_str(), &file, &image, IMAGEFILE_TIFF_COMPRESSED);
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < image.y; ++y) {
        const unsigned char *row = picture.data() + size_t(y) * 12;
        ASSERT_EQ(imageRUX_putRow(f, row, row + 4, row + 8), 0);
    }
    imageRUX_closeFile(f);
    const Bytes written = resized(picture, image, file);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(name, peer));
    ASSERT_EQ(peer.width, file.x);
    ASSERT_EQ(peer.height, file.y);
    // The peer's pixels are interleaved, whereas resize results and rows keep the planes apart.
    EXPECT_EQ(interleavedToPlanar(peer.rgb, file.x, file.y), written);

    f = imageRUX_openFile(&status, &back, name.c_str());
    ASSERT_NE(f, nullptr);
    Bytes read;
    Rows rows(back.x);
    for (int y = 0; y < back.y; ++y) {
        ASSERT_EQ(rows.get(f), 0);
        const Bytes row = rows.planar();
        read.insert(read.end(), row.begin(), row.end());
    }
    imageRUX_closeFile(f);
    // The source is the 7 by 5 file, not the first picture: the pixels have been resized twice, 4
    // by 3 to 7 by 5 to 3 by 2, and must match exactly.
    EXPECT_EQ(read, resized(written, file, back));
}

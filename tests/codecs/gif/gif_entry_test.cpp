// GIF through the exported read and write entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "color/rows.h"
#include "tests/codecs/gif/gif_test_util.h"

using namespace vek::test;
using namespace vek::test::gif;

namespace {

// 37 by 23 gives 851 pixels. The sides differ, so swapped width and height would show in the sizes
// compared below.
const int kWidth = 37, kHeight = 23;

// Indices row by row, in runs of three equal pixels, each row starting two further on. The largest
// value before the modulo is 36 / 3 + 2 * 22 = 56, so 16 and 17 colours use every index and wrap,
// while 200 colours only reach index 56.
Bytes sampleMap(int colors) {
    Bytes m;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) m.push_back(uint8_t((x / 3 + 2 * y) % colors));
    return m;
}

// Three separate planes of 256 entries, as the entry points take them. The products wrap at 256
// (entry 52 has red 260 - 256 = 4), but 5 and 9 are odd, so no value repeats within a plane and a
// wrong index shows in each of them.
struct Palette {
    Bytes red, green, blue;
    Palette() : red(256), green(256), blue(256) {
        for (int i = 0; i < 256; ++i) {
            red[size_t(i)] = uint8_t(i * 5);
            green[size_t(i)] = uint8_t(255 - i);
            blue[size_t(i)] = uint8_t(i * 9);
        }
    }
};

}  // namespace

TEST(GifEntryPoints, FindTheTypeAndReadThroughTheDispatch) {
    TempDir dir;
    Palette p;
    Bytes map = sampleMap(16);
    ImageSize size{kWidth, kHeight};
    std::string named = dir.path("pic.gif");
    ASSERT_EQ(imageRUX_createFileFromMap(named.c_str(), IMAGEFILE_GIF, COLORMODE_16COLOR, &size, map.data(),
                                         p.red.data(), p.green.data(), p.blue.data(), 16, 0),
              0);
    // The same bytes under an extension that says nothing of the format: the type has to come from
    // the content.
    std::string unnamed = dir.path("pic.dat");
    writeFile(unnamed, readFile(named));
    EXPECT_EQ(vekImage_typeFromFile(unnamed.c_str()), IMAGEFILE_GIF);

    ImageSize info{};
    // The origin starts at 9 so that the 0 expected below must have been written by the call.
    int mode = 0, origin = 9;
    ASSERT_EQ(imageRUX_readFileInfo(&info, &mode, &origin, unnamed.c_str(), -1), 0);
    EXPECT_EQ(info.x, kWidth);
    EXPECT_EQ(info.y, kHeight);
    EXPECT_EQ(mode, COLORMODE_16COLOR);
    EXPECT_EQ(origin, 0);

    // Built before the buffers and vectors that follow, so it is destroyed after them and they are
    // gone by then.
    LeakCheck leaks;
    unsigned char *rgb = nullptr;
    ImageSize got{};
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &got, named.c_str(), -1, nullptr, 0), 0);
    ASSERT_NE(rgb, nullptr);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Each row of the result holds 37 reds, then 37 greens, then 37 blues, 111 bytes in
            // all. Pixel (4, 1) has index 4 / 3 + 2 = 3, so its red 15 lies at byte 111 + 4, its
            // green 252 at 111 + 41 and its blue 27 at 111 + 78.
            unsigned char index = map[size_t(y) * kWidth + x];
            const unsigned char *row = rgb + size_t(y) * kWidth * 3;
            ASSERT_EQ(row[x], p.red[index]);
            ASSERT_EQ(row[kWidth + x], p.green[index]);
            ASSERT_EQ(row[2 * kWidth + x], p.blue[index]);
        }
    ruxSystem_vekFree(rgb);

    void *rows = nullptr;
    unsigned char red[256], green[256], blue[256];
    int count = 0;
    // This reader gives an array of row pointers instead of one flat buffer; each row is coded on
    // its own, so row 5 can be decoded without the rows above it.
    ASSERT_EQ(vekImage_extReadFileToMap(&rows, &got, red, green, blue, &count, named.c_str(), -1, 1, 0), 0);
    EXPECT_EQ(count, 16);
    Bytes row(kWidth);
    vek::packByteDecode(row.data(), row.size(), static_cast<unsigned char **>(rows)[5]);
    EXPECT_EQ(row, Bytes(map.begin() + 5 * kWidth, map.begin() + 6 * kWidth));
    // The rows go back with their size and format, unlike the flat buffers, which go to
    // ruxSystem_vekFree.
    vekImage_freeImage(rows, &got, IMAGEFORMAT_PACKBYTE);

    // A damaged file hands nothing over.
    Bytes damaged = readFile(named);
    // Twenty bytes are more than the trailer and the block terminator, so coded pixels are lost as
    // well.
    damaged.resize(damaged.size() - 20);
    writeFile(named, damaged);
    // A pointer that is neither null nor valid: the null expected afterwards proves that the
    // failing read cleared it, and it must not be freed or read.
    rgb = reinterpret_cast<unsigned char *>(uintptr_t(1));
    EXPECT_NE(imageRUX_readFileToRGB(&rgb, &got, named.c_str(), -1, nullptr, 0), 0);
    EXPECT_EQ(rgb, nullptr);
}

TEST(GifEntryPoints, WriteThroughTheDispatch) {
    TempDir dir;
    std::string path = dir.path("w.gif");
    Palette p;
    ImageSize size{kWidth, kHeight};

    // 17 colours do not fit 16-colour mode: written through the true-colour writer.
    Bytes map17 = sampleMap(17);
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_GIF, COLORMODE_16COLOR, &size, map17.data(),
                                         p.red.data(), p.green.data(), p.blue.data(), 17, 0),
              0);
    Bytes file = readFile(path);
    // The signature and the screen descriptor take 13 bytes, so byte 10 can be read after this.
    ASSERT_GT(file.size(), 13u);
    // Byte 10 is the packed field of the screen descriptor. Its low three bits are 3, which means
    // a global table of 2^(3+1) = 16 entries: the 17 colours were brought down to the mode asked
    // for.
    EXPECT_EQ(file[10], 0xF3);

    // Pack-byte rows go to the map writer as they are.
    Bytes map = sampleMap(200);
    // Owns the coded rows; `rows` only points into them, so these vectors must not change or go
    // away before the write.
    std::vector<Bytes> coded(kHeight);
    std::vector<unsigned char *> rows(kHeight);
    // Twice the row length leaves room for a row that grows when coded.
    Bytes scratch(2 * kWidth);
    for (int y = 0; y < kHeight; ++y) {
        size_t n = vek::packByteEncode(scratch.data(), map.data() + size_t(y) * kWidth, kWidth);
        coded[size_t(y)].assign(scratch.begin(), scratch.begin() + std::ptrdiff_t(n));
        rows[size_t(y)] = coded[size_t(y)].data();
    }
    ASSERT_EQ(vekImage_createFileFromBuffer(path.c_str(), IMAGEFILE_GIF, COLORMODE_256COLOR, &size, rows.data(),
                                            IMAGEFORMAT_PACKBYTE, p.red.data(), p.green.data(), p.blue.data(), 200,
                                            0, 0),
              0);
    unsigned char *back = nullptr;
    unsigned char red[256], green[256], blue[256];
    int count = 0;
    ImageSize got{};
    ASSERT_EQ(imageRUX_readFileToMap(&back, &got, red, green, blue, &count, path.c_str(), -1, 0), 0);
    // Colour tables have a power of two entries: 200 colours do not fit 128, so the file holds
    // 256. Only the first 200 are compared, as the caller gave no others.
    EXPECT_EQ(count, 256);
    // Equal indices, not just equal colours: the writer must not renumber the palette.
    EXPECT_EQ(Bytes(back, back + map.size()), map);
    EXPECT_EQ(0, std::memcmp(red, p.red.data(), 200));
    ruxSystem_vekFree(back);

    // True colour as greyscale.
    Bytes rgb(size_t(kWidth) * kHeight * 3, 100);
    // Every sample is 100, so each pixel is the grey 100. It comes back as index 100 because the
    // table is a ramp where entry i has level i, which entry 77 confirms.
    ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_GIF, COLORMODE_GREYSCALE, &size, rgb.data(), 0), 0);
    ASSERT_EQ(imageRUX_readFileToMap(&back, &got, red, green, blue, &count, path.c_str(), IMAGEFILE_GIF, 0), 0);
    EXPECT_EQ(Bytes(back, back + size_t(kWidth) * kHeight), Bytes(size_t(kWidth) * kHeight, 100));
    EXPECT_EQ(red[77], 77);
    ruxSystem_vekFree(back);
}

TEST(GifEntryPoints, SidesOf65535AreWrittenAndReadBackAndLongerOnesRefused) {
    VEK_REQUIRE_PEER("gifsicle");
    TempDir dir;
    Palette p;
    const std::string path = dir.path("long.gif");
    // Both shapes hold 65535 pixels, so one map size and one byte count serve a single very long
    // row and a very long column.
    for (const ImageSize size : {ImageSize{65535, 1}, ImageSize{1, 65535}}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        Bytes map(65535);
        for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i * 7 / 3);
        // The pattern would end in 78, 80; with 201 in the last place, a lost or repeated final
        // pixel cannot pass for its neighbour.
        map.back() = 201;  // the last pixel stands out
        ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_GIF, COLORMODE_256COLOR, &size, map.data(),
                                             p.red.data(), p.green.data(), p.blue.data(), 256, 0),
                  0);
        unsigned char *back = nullptr, red[256], green[256], blue[256];
        int count = 0;
        ImageSize got{};
        ASSERT_EQ(imageRUX_readFileToMap(&back, &got, red, green, blue, &count, path.c_str(), -1, 0), 0);
        EXPECT_EQ(got.x, size.x);
        EXPECT_EQ(got.y, size.y);
        EXPECT_EQ(Bytes(back, back + map.size()), map);
        ruxSystem_vekFree(back);
        // gifsicle reads it at that size and codes it anew; its file reads back the same.
        std::string shown;
        const std::string copy = dir.path("copy.gif");
        ASSERT_EQ(run("gifsicle --info " + shellQuote(path), &shown), 0);
        EXPECT_NE(shown.find("+ image #0 " + std::to_string(size.x) + "x" + std::to_string(size.y)), std::string::npos)
            << shown;
        ASSERT_EQ(run("gifsicle " + shellQuote(path) + " -o " + shellQuote(copy)), 0);
        unsigned char *ours = nullptr, *theirs = nullptr;
        // Compared as colours and not as indices, which leaves gifsicle free to order its colour
        // table differently.
        ASSERT_EQ(imageRUX_readFileToRGB(&ours, &got, path.c_str(), -1, nullptr, 0), 0);
        ASSERT_EQ(imageRUX_readFileToRGB(&theirs, &got, copy.c_str(), -1, nullptr, 0), 0);
        EXPECT_EQ(std::memcmp(ours, theirs, 3 * 65535), 0);
        ruxSystem_vekFree(ours);
        ruxSystem_vekFree(theirs);
    }
    // A side of 65536 does not fit the 16-bit fields: refused before the file is made.
    std::filesystem::remove(path);
    const Bytes map(65536, 1);
    const Bytes rgb(3 * 65536, 200);
    // 65536 is 0x10000, whose low 16 bits are 0: written without a check, the side would read back
    // as zero. The map and the true-colour writer are each tried in both directions.
    for (const ImageSize size : {ImageSize{65536, 1}, ImageSize{1, 65536}}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        EXPECT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_GIF, COLORMODE_256COLOR, &size, map.data(),
                                             p.red.data(), p.green.data(), p.blue.data(), 256, 0),
                  IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_GIF, COLORMODE_256COLOR, &size, rgb.data(), 0),
                  IMAGE_ERR_BAD_ARG);
        // The earlier file was removed above, so a file found here would have been made by one of
        // the refused calls.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

/*
 * Cuts small TIFF files short and flips bytes in them, then passes each result to the picture
 * readers and the row back end. Four fixtures cover LZW grey, a 4-bit palette, LZW colour and a
 * Group 4 bitmap. Each is rearranged so that its directory precedes the pixel data; a cut file can
 * then still be opened and fail later, while decoding. The first test shows that the rearranged
 * files decode like the originals, so that the damage tests start from readable files. Those tests
 * prescribe no particular status, only what must hold after success or failure.
 */
#include <gtest/gtest.h>

#include "codecs/tiff/tiff.h"
#include "tests/codecs/tiff/tiff_fixtures.h"

using namespace vek::test;
using namespace vek::tiff;

namespace {

// Every reader and the row back end on one file: each gives a status, hands back an image only
// with status 0, and leaves nothing allocated once that image is released.
void readEverything(const std::string &path) {
    LeakCheck leaks;
    const char *name = path.c_str();
    ImageSize size{};
    int mode = 0, origin = 0, count = 0;
    tiff_readFileInfo(&size, &mode, &origin, name);
    for (int rle : {0, 1}) {
        // Starts as a non-null pointer that is never followed, so finding null after a failure
        // proves that the reader cleared it. The map and RGB readers below are checked the same
        // way.
        void *image = &size;
        if (tiff_readFileToBitMap(&image, &size, rle, name, 0) == 0)
            vekImage_freeImage(image, &size, rle ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
        else
            EXPECT_EQ(image, nullptr);
    }
    unsigned char r[256], g[256], b[256];
    for (int packByte : {0, 1}) {
        void *image = &size;
        if (tiff_readFileToMap(&image, &size, r, g, b, &count, name, packByte, 0) == 0)
            vekImage_freeImage(image, &size, packByte ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
        else
            EXPECT_EQ(image, nullptr);
    }
    unsigned char *rgb = r;
    if (tiff_readFileToRGB(&rgb, &size, name, 0) == 0) ruxSystem_vekFree(rgb);
    else EXPECT_EQ(rgb, nullptr);

    ImageFile file{};
    if (vek::tiff::rowBackEnd.open(&file, name) == 0) {
        // The buffer follows the width the back end reports, which damage may have changed from
        // the fixture's.
        std::vector<unsigned char> planes(3 * size_t(file.fileSize.x));
        unsigned char *red = planes.data(), *green = red + file.fileSize.x, *blue = green + file.fileSize.x;
        // No handle layer sits in between, so this loop advances the row counter that getRow works
        // from. A failed row does not end the loop: later rows must cope as well.
        for (file.rowCounter = 0; file.rowCounter < file.fileSize.y; ++file.rowCounter)
            file.getRow(&file, red, green, blue);
        file.close(&file);
    }
}

struct Fixture {
    const char *name;
    Bytes bytes;     // directory first
    Bytes original;  // as libtiff wrote it
};

// Reads the file at once, because fixtures() writes each picture to the same path.
Fixture relaid(const char *name, const std::string &path) {
    Bytes original = readFile(path);
    return {name, directoryFirst(original), original};
}

std::vector<Fixture> fixtures(const TempDir &dir) {
    std::vector<Fixture> out;
    const std::string path = dir.path("fixture.tif");
    Bytes ramp(16 * 6);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 11);
    makeTiff(path, {.width = 16, .height = 6, .compression = COMPRESSION_LZW, .rowsPerStrip = 2}, ramp);
    out.push_back(relaid("lzw grey", path));
    // Sixteen pixels of 4 bits take 8 bytes a row, so three rows use the first 24 bytes of the
    // ramp.
    makeTiff(path, {.width = 16, .height = 3, .bits = 4, .photometric = 3, .colorMap = colorMapOf(4, {1, 2}, {3}, {4})},
             Bytes(ramp.begin(), ramp.begin() + 24));
    out.push_back(relaid("4-bit palette", path));
    const ImageSize size{16, 6};
    Bytes rgb(16 * 6 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 5);
    EXPECT_EQ(tiff_createFileFromRGB(path.c_str(), rgb.data(), &size, COLORMODE_RGB, 1, 0), 0);
    out.push_back(relaid("lzw rgb", path));
    EXPECT_EQ(tiff_createFileFromBitMap(path.c_str(), ramp.data(), 0, &size, 1, 0), 0);
    out.push_back(relaid("group 4 bitmap", path));
    return out;
}

}  // namespace

TEST(TiffDamagedFiles, FixturesAreReadableWithTheirDirectoryFirst) {
    TempDir dir;
    const std::string path = dir.path("fixture.tif");
    for (const auto &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        // Byte 4 is the low byte of the first directory's offset in a little-endian file; 8 puts
        // the directory right behind the 8-byte file header.
        EXPECT_EQ(f.bytes[4], 8);
        EXPECT_EQ(directoryTags(f.bytes), directoryTags(f.original));
        Bytes pictures[2];
        for (int i = 0; i < 2; ++i) {
            writeFile(path, i ? f.bytes : f.original);
            unsigned char *rgb = nullptr;
            ImageSize size{};
            ASSERT_EQ(tiff_readFileToRGB(&rgb, &size, path.c_str(), 0), 0);
            pictures[i].assign(rgb, rgb + size_t(size.x) * size.y * 3);
            ruxSystem_vekFree(rgb);
        }
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

TEST(TiffDamagedFiles, TruncatedFilesGiveAStatus) {
    TempDir dir;
    MessageHost quiet;
    const std::string path = dir.path("damaged.tif");
    for (const auto &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        forEachTruncation(f.bytes, [&](const Bytes &damaged) {
            writeFile(path, damaged);
            readEverything(path);
        });
    }
}

TEST(TiffDamagedFiles, CorruptedFilesGiveAStatus) {
    TempDir dir;
    MessageHost quiet;
    const std::string path = dir.path("damaged.tif");
    // Fixed seeds, a different one for each fixture, keep the damage the same from run to run.
    uint32_t seed = 1;
    for (const auto &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        forEachByteFlip(f.bytes, 150, seed++, [&](const Bytes &damaged) {
            writeFile(path, damaged);
            readEverything(path);
        });
    }
}

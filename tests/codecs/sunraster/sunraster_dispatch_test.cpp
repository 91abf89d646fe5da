// Sun Raster through the library's exported read and write entry points.
#include <gtest/gtest.h>

#include "tests/codecs/sunraster/sunraster_fixture.h"
#include "tests/support/test_support.h"
#include "vekimage/io.h"

using namespace vek::test;
using namespace vek::test::sunraster;

// Drives Sun Raster files through the library's public calls rather than the codec's own
// functions. A small palette picture is written, queried, read back as a map, written again from
// that map and finally read as RGB, so the later steps depend on the file or rows left by the
// earlier ones. The other tests pin which colour modes the writers accept, how a file without an
// extension is treated, and what a stopped read hands back.
TEST(SunRasterDispatch, MapsRoundTripByExtension) {
    TempDir dir;
    const std::string name = dir.path("m.rs");
    const ImageSize size{5, 3};
    const Bytes indices = {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 7, 7, 7};
    unsigned char red[8], green[8], blue[8];
    for (int i = 0; i < 8; ++i) red[i] = uint8_t(30 * i), green[i] = uint8_t(255 - 30 * i), blue[i] = uint8_t(i);
    LeakCheck leaks;
    ASSERT_EQ(imageRUX_createFileFromMap(name.c_str(), IMAGEFILE_SUNRASTER, COLORMODE_256COLOR, &size, indices.data(),
                                         red, green, blue, 8, 0),
              0);
    ImageSize info{};
    int mode = 0;
    ASSERT_EQ(imageRUX_readFileInfo(&info, &mode, nullptr, name.c_str(), -1), 0);
    EXPECT_EQ(info.x, 5);
    EXPECT_EQ(mode, COLORMODE_256COLOR);

    unsigned char r[256], g[256], b[256];
    int count = 0;
    void *rows = nullptr;
    ImageSize read{};
    ASSERT_EQ(vekImage_extReadFileToMap(&rows, &read, r, g, b, &count, name.c_str(), -1, 1, 0), 0);
    EXPECT_EQ(count, 256);
    // Row 2 starts at 2 * 5 = 10 in the source indices, whose last five values are 0, 0, 7, 7, 7.
    EXPECT_EQ(unpackByteRowForTest(static_cast<unsigned char **>(rows)[2], 5), (Bytes{0, 0, 7, 7, 7}));
    // The rows just read replace the file, so the RGB read below checks this second writing. They
    // must stay allocated until it is done.
    ASSERT_EQ(vekImage_createFileFromBuffer(name.c_str(), IMAGEFILE_SUNRASTER, COLORMODE_256COLOR, &read, rows,
                                            IMAGEFORMAT_PACKBYTE, r, g, b, 8, 0, 0),
              0);
    vekImage_freeImage(rows, &read, IMAGEFORMAT_PACKBYTE);

    unsigned char *rgb = nullptr;
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &read, name.c_str(), -1, nullptr, 0), 0);
    // A row's reds come before its greens, so the first five bytes are the reds of indices 1 to 5:
    // 30 * 1 = 30 up to 30 * 5 = 150.
    EXPECT_EQ(Bytes(rgb, rgb + 5), (Bytes{30, 60, 90, 120, 150}));
    vekImage_freeImage(rgb, &read, IMAGEFORMAT_RGB);
}

TEST(SunRasterDispatch, OnlyTwoHundredFiftySixColoursAndGreyAreWritten) {
    TempDir dir;
    const std::string name = dir.path("t.rs");
    const ImageSize size{4, 2};
    Bytes rgb(24);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 10);
    for (int mode : {COLORMODE_256COLOR, COLORMODE_GREYSCALE})
        EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), IMAGEFILE_SUNRASTER, mode, &size, rgb.data(), 0), 0);
    for (int mode : {COLORMODE_RGB, COLORMODE_16COLOR, COLORMODE_MONOCHROME})
        EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), IMAGEFILE_SUNRASTER, mode, &size, rgb.data(), 0),
                  IMAGE_ERR_BAD_ARG);
    // A 16-colour or two-colour map cannot be written as Sun Raster either.
    const Bytes map(8, 1);
    // Index 1 lies inside this two-entry palette, so a refusal cannot be put down to the index.
    const unsigned char p[2] = {0, 255};
    for (int mode : {COLORMODE_16COLOR, COLORMODE_MONOCHROME})
        EXPECT_EQ(imageRUX_createFileFromMap(name.c_str(), IMAGEFILE_SUNRASTER, mode, &size, map.data(), p, p, p, 2, 0),
                  IMAGE_ERR_BAD_ARG);
    const std::string bare = dir.path("no-extension");
    // The copy is taken after the refused calls, so they must have left the earlier greyscale file
    // readable.
    writeFile(bare, readFile(name));
    EXPECT_EQ(vekImage_typeFromFile(bare.c_str()), -1);
    EXPECT_EQ(imageRUX_readFileInfo(nullptr, nullptr, nullptr, bare.c_str(), IMAGEFILE_SUNRASTER), 0);
}

TEST(SunRasterDispatch, AStopDuringTheReadToRgbHandsNothing) {
    TempDir dir;
    const std::string name = dir.path("s.rs");
    Fixture f;
    f.width = 2, f.height = 3;
    f.map = rampMap(256);
    // Width 2 needs no pad byte, so three rows take exactly six bytes.
    f.data = {1, 2, 3, 4, 5, 6};
    writeFile(name, makeSun(f));
    StopFunction stop(1);
    LeakCheck leaks;
    unsigned char *rgb = nullptr;
    ImageSize size{};
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, name.c_str(), -1, nullptr, stop.id()), 1);
    EXPECT_EQ(rgb, nullptr);
}

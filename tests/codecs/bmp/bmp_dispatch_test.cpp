// BMP through the library's exported read and write entry points.
#include <gtest/gtest.h>

#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"
#include "vekimage/io.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// Fills width * height * 3 bytes with a pattern that changes from byte to byte, so a swapped row,
// plane or pixel shows up in a comparison. The sum is cut to eight bits: byte 7 is 7 * 37 + 1 =
// 260, stored as 4.
Bytes rgbPicture(int width, int height) {
    Bytes planar(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < planar.size(); ++i) planar[i] = uint8_t(i * 37 + i / 7);
    return planar;
}

// imageRUX_readFileToRGB by the name's extension, through the kit's reading helper.
Bytes readToRgb(const std::string &name, ImageSize &size, int &status, const ImageSize *requested = nullptr) {
    kit::ReadOptions options;
    // A null request asks for the picture at its own size through Read::Rgb; otherwise the wanted
    // size travels in the options and the kind of read becomes RgbScaled.
    if (requested) options.requested = *requested;
    const kit::Image im = kit::read(requested ? kit::Read::RgbScaled : kit::Read::Rgb, name, -1, options);
    // Checked on every call, so a test that only looks at the status still proves that a failed
    // read handed out no image.
    EXPECT_TRUE(im.status == 0 || !im.handed);
    status = im.status;
    // The caller's size is written only on success; after a failure it keeps its earlier value.
    if (im.status == 0) size = im.size;
    return im.pixels;
}

}  // namespace

// Writes a small picture, then asks for its description, its full pixels and a reduced copy. Both
// reads pass -1 as the file type, so the name has to settle the format.
TEST(BmpDispatch, TrueColourRoundTripByExtension) {
    TempDir dir;
    const std::string name = dir.path("a.bmp");
    // Six true-colour pixels take 18 bytes, which is not a multiple of four, so the stored rows
    // need two bytes of padding that must not turn up in the picture read back.
    const ImageSize size{6, 4};
    const Bytes image = rgbPicture(6, 4);
    LeakCheck leaks;
    ASSERT_EQ(imageRUX_createFileFromRGB(name.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, image.data(), 0), 0);
    ImageSize info{};
    // The origin starts at -1 so that the 0 expected below can only have come from the call.
    int mode = 0, origin = -1;
    ASSERT_EQ(imageRUX_readFileInfo(&info, &mode, &origin, name.c_str(), -1), 0);
    EXPECT_EQ(info.x, 6);
    EXPECT_EQ(info.y, 4);
    EXPECT_EQ(mode, COLORMODE_RGB);
    EXPECT_EQ(origin, 0);  // rows are stored bottom up, but the reader turns them itself

    ImageSize read{};
    int status;
    EXPECT_EQ(readToRgb(name, read, status), image);
    EXPECT_EQ(status, 0);
    const ImageSize half{3, 2};
    Bytes scaled = readToRgb(name, read, status, &half);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read.x, 3);
    EXPECT_EQ(read.y, 2);
    // 3 * 2 pixels of three bytes each make 18. Only the size of the reduced copy is fixed here,
    // not its pixel values.
    EXPECT_EQ(scaled.size(), 18u);
}

// A two-colour palette file is read once as RGB, where each index must be replaced by its palette
// colour, and once as a map, where the indices themselves come back.
TEST(BmpDispatch, PaletteFilesReadToRgbThroughTheMapReader) {
    TempDir dir;
    Fixture f;
    f.width = 10;
    f.storedHeight = 2;
    f.bits = 1;
    f.palette = {{{10, 20, 30}}, {{200, 150, 100}}};
    // The bottom row comes first and the leftmost pixel is the highest bit. 0xF0 0x00 is therefore
    // four ones and six zeros in the lower row, and 0x80 0x40 sets only pixels 0 and 9 of the
    // upper row.
    f.fileRows = {{0xF0, 0x00}, {0x80, 0x40}};
    const std::string name = dir.path("mono.bmp");
    writeFile(name, makeBmp(f));
    ImageSize size{};
    int status;
    Bytes rgb = readToRgb(name, size, status);
    ASSERT_EQ(status, 0);
    // Top row: 1 0 0 0 0 0 0 0 0 1; the red plane of row 0 shows it.
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 10), (Bytes{200, 10, 10, 10, 10, 10, 10, 10, 10, 200}));
    // The planes alternate row by row: ten red, ten green and ten blue bytes for row 0, then the
    // same for row 1. The red run of row 1 therefore starts at 1 * 3 * 10 = 30.
    EXPECT_EQ(Bytes(rgb.begin() + 30, rgb.begin() + 40), (Bytes{200, 200, 200, 200, 10, 10, 10, 10, 10, 10}));

    unsigned char red[256], green[256], blue[256];
    int count = 0;
    unsigned char *map = nullptr;
    ASSERT_EQ(imageRUX_readFileToMap(&map, &size, red, green, blue, &count, name.c_str(), -1, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Bytes(map, map + 10), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // The map belongs to the caller after a successful read and is released with the size and
    // format it was read with.
    vekImage_freeImage(map, &size, IMAGEFORMAT_BYTEMAP);
}

// Takes one map picture through three steps that build on each other: written from bytes, read as
// packed rows, and those rows written again and read as bytes. The later steps reuse the palette
// arrays and size filled by the packed read.
TEST(BmpDispatch, MapImagesAndPackByteRows) {
    TempDir dir;
    const std::string name = dir.path("m.bmp");
    const ImageSize size{5, 3};
    const Bytes indices = {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 7, 7, 7};
    unsigned char red[8], green[8], blue[8];
    for (int i = 0; i < 8; ++i) red[i] = uint8_t(30 * i), green[i] = uint8_t(255 - 30 * i), blue[i] = uint8_t(i);
    LeakCheck leaks;
    ASSERT_EQ(imageRUX_createFileFromMap(name.c_str(), IMAGEFILE_BMP, COLORMODE_16COLOR, &size, indices.data(), red,
                                         green, blue, 8, 0),
              0);
    int mode = 0;
    ASSERT_EQ(imageRUX_readFileInfo(nullptr, &mode, nullptr, name.c_str(), IMAGEFILE_BMP), 0);
    EXPECT_EQ(mode, COLORMODE_16COLOR);

    unsigned char r[256], g[256], b[256];
    int count = 0;
    void *rows = nullptr;
    ImageSize read{};
    ASSERT_EQ(vekImage_extReadFileToMap(&rows, &read, r, g, b, &count, name.c_str(), -1, 1, 0), 0);
    // Eight colours were given, but a 16-colour file reads back with its full palette of 16.
    EXPECT_EQ(count, 16);
    Bytes decoded;
    for (int i = 0; i < 3; ++i) {
        // The packed image is an array of row pointers, so each row is unpacked on its own, with
        // the width telling how many of its indices count.
        Bytes row = unpackByteRow(static_cast<unsigned char **>(rows)[i], 5);
        decoded.insert(decoded.end(), row.begin(), row.end());
    }
    EXPECT_EQ(decoded, indices);

    // The pack-byte rows written back through the buffer entry point, with the middle row absent.
    unsigned char **packed = static_cast<unsigned char **>(rows);
    unsigned char *middle = packed[1];
    packed[1] = nullptr;
    ASSERT_EQ(vekImage_createFileFromBuffer(name.c_str(), IMAGEFILE_BMP, COLORMODE_256COLOR, &read, rows,
                                            IMAGEFORMAT_PACKBYTE, r, g, b, 16, 0, 0),
              0);
    // The row pointer has to go back before the release, so that the image is freed as it was
    // handed out and the leak check still balances.
    packed[1] = middle;
    vekImage_freeImage(rows, &read, IMAGEFORMAT_PACKBYTE);
    unsigned char *map = nullptr;
    ASSERT_EQ(imageRUX_readFileToMap(&map, &read, r, g, b, &count, name.c_str(), -1, 0), 0);
    EXPECT_EQ(count, 256);
    Bytes expected = indices;
    // Indices 5 to 9 are the middle row of five pixels; a row that is absent when writing is
    // stored as index 0.
    std::fill(expected.begin() + 5, expected.begin() + 10, 0);
    EXPECT_EQ(Bytes(map, map + 15), expected);
    vekImage_freeImage(map, &read, IMAGEFORMAT_BYTEMAP);
}

// The indices and the two-entry palette would fit one bit a pixel, yet the monochrome mode is
// refused for map images with a bad-argument status.
TEST(BmpDispatch, TwoColourMapInMonochromeModeIsRefused) {
    TempDir dir;
    const std::string name = dir.path("m.bmp");
    const ImageSize size{4, 1};
    const Bytes indices = {0, 1, 1, 0};
    const unsigned char red[2] = {0, 255}, green[2] = {0, 255}, blue[2] = {0, 255};
    EXPECT_EQ(imageRUX_createFileFromMap(name.c_str(), IMAGEFILE_BMP, COLORMODE_MONOCHROME, &size, indices.data(), red,
                                         green, blue, 2, 0),
              IMAGE_ERR_BAD_ARG);
}

TEST(BmpDispatch, BrokenFilesGiveAStatusAndNoImage) {
    TempDir dir;
    Fixture f;
    f.width = 4;
    f.storedHeight = 2;
    f.bits = 8;
    f.compression = 1;
    f.palette.resize(256);
    // Taken as RLE8 count and value pairs, these eight bytes are runs of 1, 1, 2 and 2 pixels with
    // no closing mark. Taken as plain rows they are a complete 4x2 picture, which the second half
    // of the test relies on.
    f.fileRows = {Bytes(4, 1), Bytes(4, 2)};
    const std::string name = dir.path("rle.bmp");
    writeFile(name, makeBmp(f));
    ImageSize size{};
    int status;
    readToRgb(name, size, status);
    EXPECT_EQ(status, IMAGE_ERR_CORRUPT);  // RLE8 data ending before the end-of-bitmap mark
    f.compression = 0;
    Bytes truncated = makeBmp(f);
    // The rows need no padding, so the pixel data is 8 bytes; cutting 6 leaves only half of the
    // first stored row.
    truncated.resize(truncated.size() - 6);
    writeFile(name, truncated);
    readToRgb(name, size, status);
    EXPECT_EQ(status, IMAGE_ERR_READ);
}

// TIFF through the library's public entry points: type lookup, dispatch and row files.
#include <gtest/gtest.h>

#include "tests/codecs/tiff/tiff_fixtures.h"

using namespace vek::test;

namespace {

Bytes pattern(int w, int h) {
    Bytes rgb(size_t(w) * h * 3);
    // Neighbouring bytes differ by 5 or 6, so shifted or swapped samples do not compare equal.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 5 + i / 3);
    return rgb;
}

}  // namespace

TEST(TiffEntryPoints, WriteFindAndReadBack) {
    TempDir dir;
    const int w = 9, h = 4;
    const ImageSize size{w, h};
    const Bytes rgb = pattern(w, h);
    for (int type : {IMAGEFILE_TIFF, IMAGEFILE_TIFF_COMPRESSED}) {
        SCOPED_TRACE(type);
        // No extension: the content probe finds TIFF.
        const std::string path = dir.path("picture");
        LeakCheck leaks;
        ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), type, COLORMODE_RGB, &size, rgb.data(), 0), 0);
        EXPECT_EQ(TiffTags(path).u16(TIFFTAG_COMPRESSION), type == IMAGEFILE_TIFF ? COMPRESSION_NONE : COMPRESSION_LZW);
        // The lookup tells the format and not the compression: uncompressed files also come back
        // as the compressed TIFF type.
        EXPECT_EQ(vekImage_typeFromFile(path.c_str()), IMAGEFILE_TIFF_COMPRESSED);
        ImageSize got{};
        int mode = 0, origin = -1;
        ASSERT_EQ(imageRUX_readFileInfo(&got, &mode, &origin, path.c_str(), -1), 0);
        EXPECT_EQ(mode, COLORMODE_RGB);
        EXPECT_EQ(origin, 0);
        unsigned char *image = nullptr;
        ASSERT_EQ(imageRUX_readFileToRGB(&image, &got, path.c_str(), -1, nullptr, 0), 0);
        EXPECT_EQ(Bytes(image, image + rgb.size()), rgb);
        ruxSystem_vekFree(image);
    }
}

TEST(TiffEntryPoints, MapsAndBitmapsRoundTrip) {
    TempDir dir;
    const std::string path = dir.path("m.tif");
    const ImageSize size{6, 2};
    const Bytes map = {0, 1, 2, 3, 2, 1, 3, 3, 0, 0, 1, 2};
    const unsigned char red[4] = {0, 80, 160, 240}, green[4] = {10, 20, 30, 40}, blue[4] = {255, 0, 255, 0};
    LeakCheck leaks;
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_TIFF_COMPRESSED, COLORMODE_16COLOR, &size,
                                         map.data(), red, green, blue, 4, 0),
              0);
    unsigned char r[256], g[256], b[256];
    int count = 0;
    unsigned char *image = nullptr;
    ImageSize got{};
    ASSERT_EQ(imageRUX_readFileToMap(&image, &got, r, g, b, &count, path.c_str(), -1, 0), 0);
    EXPECT_EQ(Bytes(image, image + map.size()), map);
    // Four colours went in but sixteen come back, since a 4-bit TIFF stores a colour map of 2^4
    // entries whatever the number in use.
    EXPECT_EQ(count, 16);
    // TIFF colour map entries are 16 bits wide, so 240 has to survive being widened on writing and
    // narrowed on reading.
    EXPECT_EQ(r[3], 240);
    ruxSystem_vekFree(image);

    // Twelve pixels fill a byte and a half, so a row takes two bytes and the low four bits of the
    // second are padding. The checks below mask them out: 0x0F in the last byte is all padding
    // there, and its pixels are 0.
    const Bytes bits = {0xA5, 0x00, 0xFF, 0x0F};  // 12 pixels, 2 rows
    const ImageSize bitSize{12, 2};
    ASSERT_EQ(vekImage_createFileFromBitMap(path.c_str(), IMAGEFILE_TIFF_COMPRESSED, &bitSize, bits.data(), 0, nullptr,
                                            nullptr, 0),
              0);
    void *bitmap = nullptr;
    ASSERT_EQ(vekImage_readFileToBitMap(&bitmap, &got, path.c_str(), -1, 0, 0), 0);
    const auto *read = static_cast<unsigned char *>(bitmap);
    EXPECT_EQ(read[0], 0xA5);
    EXPECT_EQ(read[1] & 0xF0, 0x00);
    EXPECT_EQ(read[2], 0xFF);
    EXPECT_EQ(read[3] & 0xF0, 0x00);
    ruxSystem_vekFree(bitmap);
}

TEST(TiffEntryPoints, RowFilesThroughTheHandle) {
    TempDir dir;
    const std::string path = dir.path("rows.tif");
    const ImageSize size{4, 2};
    {
        LeakCheck leaks;
        int status = -1;
        // With -1 as the type the format follows from the .tif extension; the tag check after
        // closing shows that this selects LZW.
        ImageFile *file = imageRUX_createFile(&status, path.c_str(), nullptr, &size, -1);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(status, 0);
        const Bytes r = {1, 2, 3, 4}, g = {5, 6, 7, 8}, b = {9, 10, 11, 12};
        EXPECT_EQ(imageRUX_putRow(file, r.data(), g.data(), b.data()), 0);
        EXPECT_EQ(imageRUX_putRow(file, b.data(), g.data(), r.data()), 0);
        // The size given at creation fixes the number of rows, so a third row is turned away with
        // the end status.
        EXPECT_EQ(imageRUX_putRow(file, b.data(), g.data(), r.data()), ROWFILE_END);
        imageRUX_closeFile(file);
    }
    // The tags are read only after the handle is closed, when the file is complete.
    EXPECT_EQ(TiffTags(path).u16(TIFFTAG_COMPRESSION), COMPRESSION_LZW);
    LeakCheck leaks;
    int status = -1;
    // Only the width is halved; the height matches the file, so each output row comes from a
    // single file row.
    const ImageSize half{2, 2};
    ImageFile *file = imageRUX_openFile(&status, &half, path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, 0);
    Bytes r(2), g(2), b(2);
    ASSERT_EQ(imageRUX_getRow(file, r.data(), g.data(), b.data()), 0);
    // Averaging pairs of columns: (1 + 2) * 256 >> 9 and so on.
    EXPECT_EQ(r, (Bytes{1, 3}));
    // Averages round down: 5 + 6 = 11 gives 5 and 7 + 8 = 15 gives 7.
    EXPECT_EQ(g, (Bytes{5, 7}));
    // One of the two rows is still unread; closing early must release everything all the same,
    // which the leak check covers.
    imageRUX_closeFile(file);

    ImageSize fileSize{};
    // Reports the size stored in the file, not the reduced one asked for above.
    EXPECT_EQ(imageRUX_getFileSize(&fileSize, path.c_str()), 0);
    EXPECT_EQ(fileSize.x, 4);
    EXPECT_EQ(fileSize.y, 2);
}

TEST(TiffEntryPoints, ARowFileThatCannotBeCreated) {
    TempDir dir;
    // A directory cannot be opened as a file.
    const ImageSize size{4, 2};
    // Starts at 0 so that a call that fails without setting the status is caught.
    int status = 0;
    MessageHost quiet;
    EXPECT_EQ(imageRUX_createFile(&status, dir.dir().c_str(), nullptr, &size, IMAGEFILE_TIFF_COMPRESSED), nullptr);
    EXPECT_EQ(status, ROWFILE_CANNOT_OPEN);
}

TEST(TiffEntryPoints, RowFilesDecodeWithImageMagick) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("rows.tif");
    // A row is 900 bytes. The second strip holds the remaining 13 rows, so the output also covers
    // a strip change and a last strip that is not full.
    const int32_t x = 300, y = 40;  // 27 rows per strip: two strips
    const ImageSize size{x, y};
    int status = -1;
    ImageFile *file = imageRUX_createFile(&status, path.c_str(), nullptr, &size, IMAGEFILE_TIFF_COMPRESSED);
    ASSERT_NE(file, nullptr);
    Bytes expected;
    for (int32_t j = 0; j < y; ++j) {
        Bytes r(static_cast<size_t>(x)), g(r.size()), b(r.size());
        for (int32_t i = 0; i < x; ++i) {
            // Rows go in as three separate planes, while the expected picture is collected pixel
            // by pixel, the order in which the peer returns it. The products wrap modulo 256,
            // which makes each row's green different in character from the smooth red and blue.
            r[size_t(i)] = uint8_t(i + j), g[size_t(i)] = uint8_t(i * j), b[size_t(i)] = uint8_t(255 - i);
            expected.insert(expected.end(), {r[size_t(i)], g[size_t(i)], b[size_t(i)]});
        }
        ASSERT_EQ(imageRUX_putRow(file, r.data(), g.data(), b.data()), 0);
    }
    // Must come before the peer reads the file, since the last strip may not be written until
    // then.
    imageRUX_closeFile(file);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(path, peer));
    // An independent decoder catches mistakes that this library's writer and reader could share
    // and so hide in a round trip.
    EXPECT_EQ(peer.rgb, expected);
}

// A two-colour map offered as a monochrome TIFF is written by the RGB writer's 1-bit path: the map
// writer alone would refuse the mode although the export offers monochrome TIFF.
TEST(TiffEntryPoints, TwoColourMapsBecomeOneBitFiles) {
    TempDir dir;
    const std::string path = dir.path("mono.tif");
    const ImageSize size{10, 3};
    Bytes map(30);
    // Colours change every three pixels while rows are ten wide, so the pattern shifts from row to
    // row: row 1 is 11 000 111 00.
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t((i / 3) & 1);
    // The light colour is 250 and not full white, so the 1-bit path has to pick the bit by
    // brightness and not by comparing with 255.
    const unsigned char red[2] = {0, 250}, green[2] = {0, 250}, blue[2] = {0, 250};
    LeakCheck leaks;
    ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_TIFF_COMPRESSED, COLORMODE_MONOCHROME, &size,
                                         map.data(), red, green, blue, 2, 0),
              0);
    TiffTags tags(path);
    EXPECT_EQ(tags.u16(TIFFTAG_BITSPERSAMPLE), 1);
    EXPECT_EQ(tags.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
    void *bitmap = nullptr;
    ImageSize got{};
    ASSERT_EQ(vekImage_readFileToBitMap(&bitmap, &got, path.c_str(), -1, 0, 0), 0);
    ASSERT_EQ(got.x, 10);
    const auto *bits = static_cast<unsigned char *>(bitmap);
    // Light pixels are set in a min-is-black file: row 0 is 000 111 000 1.
    EXPECT_EQ(bits[0], 0x1C);
    // Ten pixels leave two in the second byte, 0 and 1, hence 0x40; the other six bits are
    // padding.
    EXPECT_EQ(bits[1] & 0xC0, 0x40);
    ruxSystem_vekFree(bitmap);
}

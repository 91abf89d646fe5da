// The Intergraph RGB row back end: files written row by row and read back, files of data types
// 27 and 28 built byte by byte, with and without line headers.
#include <gtest/gtest.h>

#include "codecs/intergraph/ingr.h"
#include "tests/codecs/intergraph/ingr_fixtures.h"

using namespace vek;
using namespace vek::test;

namespace {

Bytes planarPicture(int width, int height) {
    Bytes rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 13);
    return rgb;
}

Bytes rowsOf(const std::string &path, int &status) {
    unsigned char *rgb = nullptr;
    ImageSize size{};
    status = imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0);
    if (status != 0) return {};
    Bytes out(rgb, rgb + size_t(size.x) * size_t(size.y) * 3);
    ruxSystem_vekFree(rgb);
    return out;
}

}  // namespace

TEST(IngrRgb, WrittenRowByRowAndReadBack) {
    TempDir dir;
    const std::string path = dir.path("picture.rgb");
    const int x = 300, y = 7;
    const Bytes rgb = planarPicture(x, y);
    const ImageSize size{x, y};
    ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_INGR_RGB, COLORMODE_RGB, &size, rgb.data(), 0), 0);
    const Bytes f = readFile(path);
    // The header: type, 1024 bytes, data type 27, application type 9, "NULL" texts, black background.
    EXPECT_EQ(le16(f, 0), 0x0908);
    EXPECT_EQ(le16(f, 2), 510);
    EXPECT_EQ(le16(f, 4), 27);
    EXPECT_EQ(le16(f, 6), 9);
    EXPECT_EQ(le32(f, 184), uint32_t(x));
    EXPECT_EQ(le32(f, 188), uint32_t(y));
    EXPECT_EQ(f[194], 4);
    EXPECT_EQ(f[195], 0);
    EXPECT_EQ(f[511], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[412])), "NULL");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[780])), "NULL");
    EXPECT_EQ(le32(f, 768) | le32(f, 772) | le32(f, 776), 0u);
    int status = 0;
    EXPECT_EQ(rowsOf(path, status), rgb);
    EXPECT_EQ(status, 0);
    int mode = 0, origin = 9;
    ImageSize got{};
    ASSERT_EQ(imageRUX_readFileInfo(&got, &mode, &origin, path.c_str(), -1), 0);
    EXPECT_EQ(got.x, x);
    EXPECT_EQ(mode, COLORMODE_RGB);
    EXPECT_EQ(origin, 0);
    EXPECT_EQ(vekImage_typeFromFile(path.c_str()), IMAGEFILE_INGR_BUMP);  // the first import entry that fits
}

TEST(IngrRgb, PlanesThatCodeLongerThanTheyAre) {
    // A single byte between pairs codes four bytes for three: the coding buffer holds it.
    TempDir dir;
    const std::string path = dir.path("worst.rgb");
    const int x = 301, y = 3;
    Bytes rgb(size_t(x) * y * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i % 3 == 0 ? i : i - i % 3 + 1);
    const ImageSize size{x, y};
    ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_INGR_RGB, COLORMODE_RGB, &size, rgb.data(), 0), 0);
    EXPECT_GT(readFile(path).size(), 1024 + rgb.size());
    int status = 0;
    EXPECT_EQ(rowsOf(path, status), rgb);
}

TEST(IngrRgb, InterleavedRowsWithLineHeadersAndABackground) {
    TempDir dir;
    const std::string path = dir.path("lines.bum");
    Bytes f = ingrHeader({.dataType = 28, .x = 2, .y = 2, .wordsToFollow = 766, .orientation = 6, .scannable = 1});
    putLe32(f, 768, 0x1201);  // only the low bytes count
    putLe32(f, 772, 0x02);
    putLe32(f, 776, 0x03);
    // Line headers name the length of their line; the second line has two bytes of padding.
    const Bytes line0 = {0x00, 0x59, 5, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    const Bytes line1 = {0x00, 0x59, 6, 0, 1, 0, 0, 0, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    f.insert(f.end(), line0.begin(), line0.end());
    f.insert(f.end(), line1.begin(), line1.end());
    writeFile(path, f);
    int status = 0;
    ImageFile *file = imageRUX_openFile(&status, nullptr, path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->orientation, 6);
    unsigned char r[2], g[2], b[2];
    ASSERT_EQ(imageRUX_getRow(file, r, g, b), 0);
    EXPECT_EQ(Bytes(r, r + 2), (Bytes{1, 4}));
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{3, 6}));
    ASSERT_EQ(imageRUX_getRow(file, r, g, b), 0);
    EXPECT_EQ(Bytes(g, g + 2), (Bytes{8, 11}));
    EXPECT_EQ(imageRUX_getRow(file, r, g, b), ROWFILE_END);
    imageRUX_closeFile(file);
    unsigned char colour[4] = {9, 9, 9, 9};
    ASSERT_EQ(imageRUX_getImageBgColor(colour, path.c_str(), IMAGEFILE_INGR_RGB), 0);
    EXPECT_EQ(Bytes(colour, colour + 4), (Bytes{1, 2, 3, 0}));
    // Origin lower left: the rows are turned upright.
    EXPECT_EQ(rowsOf(path, status), (Bytes{7, 10, 8, 11, 9, 12, 1, 4, 2, 5, 3, 6}));
}

TEST(IngrRgb, RunLengthPlanesDropTheRestOfACutLiteral) {
    TempDir dir;
    const std::string path = dir.path("cut.rgb");
    // Planes of two bytes; the red plane of row 0 is a literal of three, whose last byte is
    // dropped, so green starts after it.
    Bytes f = ingrHeader({.dataType = 27, .x = 2, .y = 2});
    f.insert(f.end(), {3, 10, 11, 99, 0xFE, 20, 2, 30, 31});
    f.insert(f.end(), {0xFE, 40, 0xFE, 50, 0xFE, 60});
    writeFile(path, f);
    int status = 0;
    EXPECT_EQ(rowsOf(path, status), (Bytes{10, 11, 20, 20, 30, 31, 40, 40, 50, 50, 60, 60}));
    EXPECT_EQ(status, 0);
}

TEST(IngrRgb, FilesTheBackEndRefuses) {
    TempDir dir;
    const std::string path = dir.path("bad.rgb");
    ImageFile file{};
    struct Case {
        const char *name;
        Bytes bytes;
        int status;
    };
    Bytes rows = ingrHeader({.dataType = 28, .x = 100, .y = 100});
    const Case cases[] = {
        {"short header", Bytes(1000, 0x09), ROWFILE_SHORT_HEADER},
        {"not Intergraph", ingrHeader({.type = 0x0808, .dataType = 27}), ROWFILE_WRONG_FORMAT},
        {"not RGB", ingrHeader({.dataType = 2}), ROWFILE_WRONG_FORMAT},
        {"empty picture", ingrHeader({.dataType = 27, .x = 0}), ROWFILE_UNSUPPORTED},
        {"rows missing", rows, IMAGE_ERR_READ},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        EXPECT_EQ(ingr::ingrRgb_openRowFile(&file, path.c_str()), c.status);
    }
    EXPECT_EQ(ingr::ingrRgb_openRowFile(&file, dir.path("missing").c_str()), ROWFILE_CANNOT_OPEN);
    // A header word of any Intergraph kind (high byte 9) is taken.
    Bytes other = ingrHeader({.type = 0x0901, .dataType = 28, .x = 1, .y = 1});
    other.insert(other.end(), {1, 2, 3});
    writeFile(path, other);
    ASSERT_EQ(ingr::ingrRgb_openRowFile(&file, path.c_str()), 0);
    EXPECT_EQ(file.close(&file), 0);
}

TEST(IngrRgb, ScaledReadsAndAllocationFailures) {
    TempDir dir;
    const std::string path = dir.path("picture.rgb");
    const Bytes rgb = planarPicture(20, 10);
    const ImageSize size{20, 10}, half{10, 5};
    ASSERT_EQ(imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_INGR_RGB, COLORMODE_RGB, &size, rgb.data(), 0), 0);
    unsigned char *image = nullptr;
    ImageSize got{};
    ASSERT_EQ(imageRUX_readFileToRGB(&image, &got, path.c_str(), -1, &half, 0), 0);
    EXPECT_EQ(got.x, 10);
    ruxSystem_vekFree(image);
    exhaustAllocations([&] {
        unsigned char *back = nullptr;
        ImageSize s{};
        const int status = imageRUX_readFileToRGB(&back, &s, path.c_str(), -1, nullptr, 0);
        ruxSystem_vekFree(back);
        return status;
    }, 200, {ROWFILE_CANNOT_OPEN});  // an open whose memory fails reports the last back end's refusal
}

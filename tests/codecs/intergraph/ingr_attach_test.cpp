// The attach matrix of Intergraph files: extracted as origin and extent, and rewritten.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "tests/codecs/intergraph/ingr_fixtures.h"

using namespace vek::test;

namespace {

// The matrix is 16 doubles from byte 56 to 183, row by row, each stored with its low half first.
// Elements 0 and 5 are the x and y scales; 3, 7 and 11 are the offsets.
void putMatrix(Bytes &f, int k, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    putLe32(f, 56 + 8 * size_t(k), uint32_t(bits));
    putLe32(f, 60 + 8 * size_t(k), uint32_t(bits >> 32));
}

double matrix(const Bytes &f, int k) {
    return std::bit_cast<double>(uint64_t(le32(f, 56 + 8 * size_t(k))) | (uint64_t(le32(f, 60 + 8 * size_t(k))) << 32));
}

}  // namespace

TEST(IngrAttach, ExtractGivesTheOriginAndTheExtent) {
    TempDir dir;
    const std::string path = dir.path("placed.cot");
    Bytes f = ingrHeader({.dataType = 2, .x = 101, .y = 51, .orientation = 4});
    putMatrix(f, 0, 2);
    putMatrix(f, 5, 2);
    putMatrix(f, 3, 10);
    putMatrix(f, 7, 20);
    putMatrix(f, 11, 7.5);
    writeFile(path, f);
    double origin[3] = {}, extent[2] = {};
    int orientation = -1;
    ASSERT_EQ(vekImage_extractIngrAttach(origin, extent, &orientation, path.c_str()), 0);
    EXPECT_DOUBLE_EQ(origin[0], 10);
    EXPECT_DOUBLE_EQ(origin[1], 20 - 102);
    // The y offset in the matrix lies above the origin by all 51 rows at scale 2, which is 102.
    // The extent below counts the 50 steps between rows, which gives 100.
    EXPECT_DOUBLE_EQ(origin[2], 7.5);
    EXPECT_DOUBLE_EQ(extent[0], 200);
    EXPECT_DOUBLE_EQ(extent[1], 100);
    EXPECT_EQ(orientation, 4);
    // Each output may be null when the caller doesn't want it.
    EXPECT_EQ(vekImage_extractIngrAttach(nullptr, nullptr, nullptr, path.c_str()), 0);
    // Overwriting the type word makes the file unrecognisable, which gives a different status from
    // a file that can't be opened.
    putLe16(f, 0, 0x0909);
    writeFile(path, f);
    EXPECT_EQ(vekImage_extractIngrAttach(origin, extent, &orientation, path.c_str()), IMAGE_ERROR);
    EXPECT_EQ(vekImage_extractIngrAttach(origin, extent, &orientation, dir.path("none").c_str()), IMAGE_ERR_CANNOT_OPEN);
}

TEST(IngrAttach, UpdateThenExtractKeepsTheExtent) {
    TempDir dir;
    const std::string path = dir.path("placed.cot");
    for (int orientation = 0; orientation < 8; ++orientation) {
        SCOPED_TRACE(orientation);
        Bytes f = ingrHeader({.dataType = 2, .x = 101, .y = 51, .orientation = uint8_t(orientation)});
        // Pixel data after the header lets the comparison below show that the update leaves it
        // alone.
        f.insert(f.end(), 101 * 51, 3);
        writeFile(path, f);
        const double origin[3] = {5, 6, 7}, extent[2] = {300, 80};
        ASSERT_EQ(vekImage_updateIngrAttach(origin, extent, path.c_str()), 0);
        double gotOrigin[3], gotExtent[2];
        ASSERT_EQ(vekImage_extractIngrAttach(gotOrigin, gotExtent, nullptr, path.c_str()), 0);
        // The extent is stored as a scale per step and multiplied back on reading, so rounding
        // calls for a tolerance.
        EXPECT_NEAR(gotExtent[0], 300, 1e-9);
        EXPECT_NEAR(gotExtent[1], 80, 1e-9);
        const Bytes after = readFile(path);
        EXPECT_EQ(after.size(), f.size());
        EXPECT_EQ(matrix(after, 10), 1);
        EXPECT_EQ(matrix(after, 15), 1);
        // Nothing but the matrix changed.
        for (size_t i = 0; i < f.size(); ++i)
            if (i < 56 || i >= 56 + 128) {
                ASSERT_EQ(after[i], f[i]) << i;
            }
    }
}

TEST(IngrAttach, OneRowOrOneColumnKeepsThatScaleAtZero) {
    TempDir dir;
    const std::string path = dir.path("line.cot");
    const double origin[3] = {1, 2, 3}, extent[2] = {50, 40};
    // With a single column or row there are no steps to divide the extent by, and a plain division
    // by x - 1 or y - 1 would store an infinity.
    for (auto [x, y] : {std::pair<uint32_t, uint32_t>{1, 20}, {20, 1}, {1, 1}}) {
        writeFile(path, ingrHeader({.dataType = 2, .x = x, .y = y, .orientation = 4}));
        ASSERT_EQ(vekImage_updateIngrAttach(origin, extent, path.c_str()), 0);
        const Bytes f = readFile(path);
        for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(matrix(f, k))) << k;
        EXPECT_EQ(matrix(f, 0), x == 1 ? 0 : 50.0 / (x - 1));
        EXPECT_EQ(matrix(f, 5), y == 1 ? 0 : 40.0 / (y - 1));
        // The offset is the origin's 2 plus the whole extent of 40, even where one row leaves the
        // scale at zero.
        EXPECT_EQ(matrix(f, 7), 2 + 40);
    }
    // Unlike extraction, the update can't do without an origin.
    EXPECT_EQ(vekImage_updateIngrAttach(nullptr, extent, path.c_str()), IMAGE_ERR_BAD_ARG);
}

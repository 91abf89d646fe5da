/*
 * Checks the lookups between image type codes and file extensions, OS file types, list labels,
 * export abilities and file names. The table tests run literal cases through a lookup and compare
 * each output. Failure tests load the outputs with marker values first, to tell an output left
 * alone from one that was written. The tests share no state and can run in any order; the last one
 * alone needs files on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory.h"
#include "tests/support/test_support.h"

using namespace vek::test;

TEST(Registry, ExtensionsAndOsTypesOfEveryCode) {
    struct Case {
        int type;
        const char *ext;
        const char *os;
    };
    const Case cases[] = {
        {0, "tif", "TIFF"},  {1, "rgb", "TEXT"},  {2, "tga", "TPIC"},  {3, "tif", "TIFF"},  {4, "pct", "PICT"},
        {5, "pcx", "TEXT"},  {6, "eps", "EPSF"},  {7, "gif", "GIFf"},  {8, "wpg", "TEXT"},  {9, "bmp", "TEXT"},
        {10, "rs", "TEXT"},  {11, "p", "TEXT"},   {12, "a", "TEXT"},   {13, "rle", "TEXT"}, {14, "fli", "TEXT"},
        {15, "flc", "TEXT"}, {16, "bum", "TEXT"}, {17, "cot", "TEXT"}, {18, "jpg", "TEXT"}, {19, "cit", "TEXT"},
        {20, "tg4", "TEXT"}, {21, "fax", "TEXT"}, {22, "cal", "TEXT"}, {23, "int", "TEXT"}, {24, "rlc", "TEXT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        char ext[32];
        EXPECT_EQ(imageRUX_getExtension(ext, c.type), 0);
        EXPECT_STREQ(ext, c.ext);
        int os = 0;
        EXPECT_EQ(imageRUX_getOSFileType(&os, c.type), 0);
        // The first character goes into the top byte, so "TIFF" must come back as 0x54494646. The
        // step through uint8_t keeps a char with its high bit set from spreading ones over the
        // other bytes.
        EXPECT_EQ(uint32_t(os), (uint32_t(uint8_t(c.os[0])) << 24) | (uint32_t(uint8_t(c.os[1])) << 16) |
                                    (uint32_t(uint8_t(c.os[2])) << 8) | uint32_t(uint8_t(c.os[3])));
    }
}

TEST(Registry, UnknownTypesGiveAStarAndBadArg) {
    // Codes 0 to 24 are known; -1 and 25 are the nearest values outside.
    for (int type : {-1, 25, 26}) {
        char ext[32] = "x";
        EXPECT_EQ(imageRUX_getExtension(ext, type), IMAGE_ERR_BAD_ARG);
        EXPECT_STREQ(ext, "*");
        int os = 42;
        EXPECT_EQ(imageRUX_getOSFileType(&os, type), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(os, 42);
    }
    // Type 0 is valid, so the null output pointer alone causes this error.
    EXPECT_EQ(imageRUX_getOSFileType(nullptr, 0), IMAGE_ERR_BAD_ARG);
}

TEST(Registry, ImportListByteForByte) {
    struct Case {
        const char *label;
        int type;
    };
    // A case's position is its list index, so the order matters as much as the text. The final
    // entry succeeds with type -1, so success has to be judged by the return value.
    const Case cases[] = {
        {"~CALS (Type I)", 22},    {"~FLI", 14},              {"F~LC", 15},
        {"~GIF", 7},               {"~Img", 11},              {"I~mg (24 Bit)", 12},
        {"Intergraph B~ump", 16},  {"Intergraph CIT", 19},    {"Intergraph ~COT", 17},
        {"Intergraph ~RGB", 1},    {"Intergraph RL~E", 13},   {"Intergraph TG~4", 20},
        {"Intergraph Raster", 23}, {"~JPEG (JFIF)", 18},      {"~PCX", 5},
        {"RLC", 24},               {"~Sun Raster", 10},       {"T~arga", 2},
        {"~TIFF", 3},              {"Windows ~BMP", 9},       {"All Files [*.*]", -1},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        char label[21];
        int type = 99;
        // Stops at a failed call, because label would then be uninitialised and unfit for a string
        // comparison.
        ASSERT_EQ(imageRUX_getImportFormat(label, &type, i), 0);
        EXPECT_STREQ(label, cases[i].label);
        EXPECT_EQ(type, cases[i].type);
    }
    char label[21] = "untouched";
    int type = 99;
    // The table has 21 entries, 0 to 20, so 21 is the first index past the end.
    EXPECT_EQ(imageRUX_getImportFormat(label, &type, 21), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_getImportFormat(label, &type, -1), IMAGE_ERR_BAD_ARG);
    EXPECT_STREQ(label, "untouched");
    EXPECT_EQ(type, 99);
}

TEST(Registry, ExportListByteForByte) {
    struct Case {
        const char *label;
        int type;
    };
    const Case cases[] = {
        {"CompuServe ~GIF", 7},     {"~FLI", 14},          {"F~LC", 15},
        {"~Img", 11},               {"I~mg (24 Bit)", 12}, {"Intergraph ~CIT", 19},
        {"Intergraph ~COT", 17},    {"Intergraph ~RGB", 1}, {"Intergraph R~LE", 13},
        {"~JPEG (JFIF)", 18},       {"Windows ~BMP", 9},   {"PC~X", 5},
        {"~PICT", 4},               {"P~ostScript", 6},    {"~Sun Raster", 10},
        {"T~arga", 2},              {"TI~FF (Compressed)", 3}, {"~TIFF (Uncompressed)", 0},
        {"~WordPerfect (WPG)", 8},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        // The longest label, "~TIFF (Uncompressed)", has 20 characters and fills this array
        // exactly with its terminating null.
        char label[21];
        int type = 99;
        ASSERT_EQ(imageRUX_getExportFormat(label, &type, i), 0);
        EXPECT_STREQ(label, cases[i].label);
        EXPECT_EQ(type, cases[i].type);
    }
    char label[21];
    int type = 99;
    EXPECT_EQ(imageRUX_getExportFormat(label, &type, 19), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(type, 99);
}

TEST(Registry, ExportSupportTable) {
    struct Case {
        int type, def, rgb, c256, c16, grey, mono;
    };
    // def names one of the five flags after it by position from 1, and that flag is 1 in every
    // row: type 13 has def 5, and its fifth flag, mono, is set.
    const Case cases[] = {
        {0, 1, 1, 1, 1, 1, 1},  {3, 1, 1, 1, 1, 1, 1},  {1, 1, 1, 0, 0, 0, 0},  {2, 1, 1, 0, 0, 0, 0},
        {4, 1, 1, 1, 0, 1, 0},  {5, 3, 0, 1, 1, 1, 0},  {6, 4, 1, 0, 0, 1, 0},  {7, 3, 0, 1, 0, 1, 0},
        {8, 3, 0, 1, 1, 1, 0},  {9, 3, 1, 1, 1, 1, 0},  {10, 3, 0, 1, 0, 1, 0}, {11, 3, 0, 1, 1, 1, 0},
        {12, 1, 1, 0, 0, 0, 0}, {13, 5, 0, 0, 0, 0, 1}, {14, 3, 0, 1, 0, 0, 0}, {15, 3, 0, 1, 0, 0, 0},
        {17, 4, 0, 0, 0, 1, 0}, {18, 1, 1, 0, 0, 1, 0}, {19, 5, 0, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Since 0 is a valid answer, -1 marks an output that the call never wrote.
        int v[6] = {-1, -1, -1, -1, -1, -1};
        ASSERT_EQ(imageRUX_getExportSupport(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], c.type), 0);
        EXPECT_EQ(v[0], c.def);
        EXPECT_EQ(v[1], c.rgb);
        EXPECT_EQ(v[2], c.c256);
        EXPECT_EQ(v[3], c.c16);
        EXPECT_EQ(v[4], c.grey);
        EXPECT_EQ(v[5], c.mono);
    }
    // Codes 16, 20 and 21 are in the import list but cannot be exported.
    for (int type : {-1, 16, 20, 21, 25, 100}) {
        SCOPED_TRACE(type);
        int v[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(imageRUX_getExportSupport(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], type), IMAGE_ERR_BAD_ARG);
        for (int x : v) EXPECT_EQ(x, 7);
    }
    int def = 0;
    // Null pointers are allowed for answers that the caller does not want.
    EXPECT_EQ(imageRUX_getExportSupport(&def, nullptr, nullptr, nullptr, nullptr, nullptr, 9), 0);
    EXPECT_EQ(def, 3);
}

TEST(Registry, TypeFromExtension) {
    struct Case {
        const char *name;
        int type;
    };
    // Case is ignored, and only a dot after the last slash starts an extension, so the one in
    // "dir.d/noext" does not count. "tif" gives 3, although type 0 has the same extension.
    const Case cases[] = {
        {"photo.tif", 3},   {"PHOTO.TIF", 3},       {"a/b.c/photo.Tif", 3}, {"pic.p", 11},  {"pic.a", 12},
        {"anim.flc", 15},   {"x.jpg", 18},          {"x.gif", 7},           {"x.rlc", 24},  {"noext", IMAGE_ERR_BAD_ARG},
        {"dir.d/noext", IMAGE_ERR_BAD_ARG}, {"x.jpeg", IMAGE_ERR_BAD_ARG}, {"x.", IMAGE_ERR_BAD_ARG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageRUX_typeFromExtension(c.name), c.type);
    }
}

TEST(Registry, AnOverlongExtensionMatchesNothing) {
    std::string name = "file." + std::string(200, 'g');
    EXPECT_EQ(imageRUX_typeFromExtension(name.c_str()), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_fileNameType(name.c_str()), 0);
    // 31 characters still fit the buffer, 32 do not.
    EXPECT_EQ(imageRUX_fileNameType(("f." + std::string(31, 'x')).c_str()), 0);
}

TEST(Registry, FileNameTypeForRowFiles) {
    struct Case {
        const char *name;
        int type;
    };
    // bmp is a known extension, yet it gives 0 here, the same answer as a name without one.
    const Case cases[] = {{"a.rgb", 1}, {"a.tga", 2}, {"a.TIF", 3}, {"a.pct", 4}, {"a.gif", 7},
                          {"a.rs", 10}, {"a.pcx", 5}, {"a.bmp", 0}, {"a", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageRUX_fileNameType(c.name), c.type);
    }
}

TEST(Registry, TypeFromFileWithoutAMatchingProbe) {
    TempDir dir;
    std::string bmp = dir.path("picture.bmp");
    writeFile(bmp, {'B', 'M', 0, 0, 0, 0, 0, 0});
    // Neither the .bmp name nor the leading BM gives a match here.
    EXPECT_EQ(vekImage_typeFromFile(bmp.c_str()), -1);
    EXPECT_EQ(vekImage_typeFromFile(dir.path("missing.gif").c_str()), IMAGE_ERR_CANNOT_OPEN);
}

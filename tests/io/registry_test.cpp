/*
 * Pins the answers of the format registry: extensions, OS type codes, the import and export lists,
 * export support, and the type found from a name, a format query or a file's bytes. The table
 * tests compare the calls with literal rows and then try codes or indexes outside them, so a
 * changed record fails under its traced code or index. The content tests work on files: writtenBy
 * makes one with the library's own writer, and detected asks for its type by path and from memory.
 * No state passes between tests; those that need files make their own TempDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "io/registry.h"
#include "tests/support/codec_kit.h"
#include "tests/support/test_support.h"

using namespace vek::test;

// Codes 0 and 3 share "tif", so a type cannot be recovered from its extension alone;
// TypeFromExtension below settles that "tif" means 3.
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
        // The OS type is four characters packed with the first in the top byte, so "TIFF" must
        // give 0x54494646. Going through uint8_t keeps a signed char from spreading its sign bit,
        // and uint32_t keeps the shift by 24 out of signed arithmetic.
        EXPECT_EQ(uint32_t(os), (uint32_t(uint8_t(c.os[0])) << 24) | (uint32_t(uint8_t(c.os[1])) << 16) |
                                    (uint32_t(uint8_t(c.os[2])) << 8) | uint32_t(uint8_t(c.os[3])));
    }
}

// The two calls fail differently: the extension is overwritten with "*", while the OS type keeps
// what the caller had. Code 25 has a record in the format query further down, yet both calls
// refuse it just as they refuse 26.
TEST(Registry, UnknownTypesGiveAStarAndBadArg) {
    for (int type : {-1, 25, 26}) {
        char ext[32] = "x";
        EXPECT_EQ(imageRUX_getExtension(ext, type), IMAGE_ERR_BAD_ARG);
        EXPECT_STREQ(ext, "*");
        int os = 42;
        EXPECT_EQ(imageRUX_getOSFileType(&os, type), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(os, 42);
    }
    // Type 0 is valid, so only the null output can cause this answer.
    EXPECT_EQ(imageRUX_getOSFileType(nullptr, 0), IMAGE_ERR_BAD_ARG);
}

// The index is a position in the list, not a type code, so the order of the rows is part of what
// is checked. The tilde stands inside the label and has to come back with it.
TEST(Registry, ImportListByteForByte) {
    struct Case {
        const char *label;
        int type;
    };
    // There are 21 rows, indexes 0 to 20. The last succeeds with type -1, so a caller must judge
    // failure by the returned status and not by the type. Of the two TIFF codes only 3 is listed.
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
        // Starts at 99 because -1 is a real answer in this list and could not show that the type
        // was left unwritten.
        int type = 99;
        ASSERT_EQ(imageRUX_getImportFormat(label, &type, i), 0);
        EXPECT_STREQ(label, cases[i].label);
        EXPECT_EQ(type, cases[i].type);
    }
    // Index 21 is one past the end. A refused index must leave both outputs as they were, hence
    // the values set beforehand.
    char label[21] = "untouched";
    int type = 99;
    EXPECT_EQ(imageRUX_getImportFormat(label, &type, 21), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_getImportFormat(label, &type, -1), IMAGE_ERR_BAD_ARG);
    EXPECT_STREQ(label, "untouched");
    EXPECT_EQ(type, 99);
}

// Unlike the import list, this one offers both TIFF codes, 3 as compressed and 0 as uncompressed.
// It has 19 rows, the same types that ExportSupportTable covers.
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
        // The longest label, "~TIFF (Uncompressed)", has 20 characters, so with its terminating
        // zero it fills these 21 bytes exactly. A longer label would need a larger buffer here.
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
        // def is a mode number and the other fields are flags. Set beside the mode lists in
        // FormatQueryDescribesEveryType, 1 is rgb, 2 c16, 3 c256, 4 grey and 5 mono, so the flags
        // do not stand in number order: c256 comes before c16.
        int type, def, rgb, c256, c16, grey, mono;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 1, 1, 1},  {3, 1, 1, 1, 1, 1, 1},  {1, 1, 1, 0, 0, 0, 0},  {2, 1, 1, 0, 0, 0, 0},
        {4, 1, 1, 1, 0, 1, 0},  {5, 3, 0, 1, 1, 1, 0},  {6, 4, 1, 0, 0, 1, 0},  {7, 3, 0, 1, 0, 1, 0},
        {8, 3, 0, 1, 1, 1, 0},  {9, 3, 1, 1, 1, 1, 0},  {10, 3, 0, 1, 0, 1, 0}, {11, 3, 0, 1, 1, 1, 0},
        {12, 1, 1, 0, 0, 0, 0}, {13, 5, 0, 0, 0, 0, 1}, {14, 3, 0, 1, 0, 0, 0}, {15, 3, 0, 1, 0, 0, 0},
        {17, 4, 0, 0, 0, 1, 0}, {18, 1, 1, 0, 0, 1, 0}, {19, 5, 0, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Starts at -1 so that a flag the call forgets to write cannot pass for a 0.
        int v[6] = {-1, -1, -1, -1, -1, -1};
        ASSERT_EQ(imageRUX_getExportSupport(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], c.type), 0);
        EXPECT_EQ(v[0], c.def);
        EXPECT_EQ(v[1], c.rgb);
        EXPECT_EQ(v[2], c.c256);
        EXPECT_EQ(v[3], c.c16);
        EXPECT_EQ(v[4], c.grey);
        EXPECT_EQ(v[5], c.mono);
    }
    // 16, 20, 21 and 25 are types that can be read but have no writer; -1 and 100 are no types at
    // all. Both kinds get the same error, and none of the six outputs may change.
    for (int type : {-1, 16, 20, 21, 25, 100}) {
        SCOPED_TRACE(type);
        int v[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(imageRUX_getExportSupport(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], type), IMAGE_ERR_BAD_ARG);
        for (int x : v) EXPECT_EQ(x, 7);
    }
    int def = 0;
    // The five flags may be null when only the default mode is wanted; writtenBy relies on this.
    EXPECT_EQ(imageRUX_getExportSupport(&def, nullptr, nullptr, nullptr, nullptr, nullptr, 9), 0);
    EXPECT_EQ(def, 3);
}

TEST(Registry, TypeFromExtension) {
    struct Case {
        const char *name;
        int type;
    };
    // Case does not matter, and only a dot after the last slash counts: "a/b.c/photo.Tif" gives 3,
    // while "dir.d/noext" has no extension. "x.jpeg" is refused although the format query lists
    // jpeg for type 18, because this lookup knows only the one extension imageRUX_getExtension
    // gives.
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

// An extension too long to hold must end as no match rather than as a shortened one that might
// match. The two lookups report it differently, one with IMAGE_ERR_BAD_ARG and the other with 0.
TEST(Registry, AnOverlongExtensionMatchesNothing) {
    std::string name = "file." + std::string(200, 'g');
    EXPECT_EQ(imageRUX_typeFromExtension(name.c_str()), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_fileNameType(name.c_str()), 0);
    // 31 characters still fit the buffer, 32 do not.
    EXPECT_EQ(imageRUX_fileNameType(("f." + std::string(31, 'x')).c_str()), 0);
}

// Here 0 means that the name belongs to none of these types, not TIFF code 0: "a.TIF" gives 3,
// while "a.bmp" and a name without an extension give 0.
TEST(Registry, FileNameTypeForRowFiles) {
    struct Case {
        const char *name;
        int type;
    };
    const Case cases[] = {{"a.rgb", 1}, {"a.tga", 2}, {"a.TIF", 3}, {"a.pct", 4}, {"a.gif", 7},
                          {"a.rs", 10}, {"a.pcx", 5}, {"a.bmp", 0}, {"a", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageRUX_fileNameType(c.name), c.type);
    }
}

// A file that opens but matches no probe gives -1, and its .bmp name does not help. A file that
// cannot be opened gives an error of its own, so callers can tell the two apart.
TEST(Registry, TypeFromFileWithoutAMatchingProbe) {
    TempDir dir;
    std::string bmp = dir.path("picture.bmp");
    writeFile(bmp, {'B', 'M', 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(vekImage_typeFromFile(bmp.c_str()), -1);
    EXPECT_EQ(vekImage_typeFromFile(dir.path("missing.gif").c_str()), IMAGE_ERR_CANNOT_OPEN);
}

TEST(Registry, FormatQueryDescribesEveryType) {
    struct Case {
        int type;
        // names and extensions are lists in one string, separated by spaces. Type 0 has names but
        // no extensions, since "tif" leads to type 3.
        const char *title, *names, *extensions;
        int readable, defaultMode;
        std::vector<int> modes;
    };
    const Case cases[] = {
        {0, "TIFF (Uncompressed)", "tiff tif", "", 1, 1, {1, 2, 3, 4, 5}},
        {1, "Intergraph RGB", "ingr-rgb", "rgb", 1, 1, {1}},
        {2, "Targa", "targa", "tga", 1, 1, {1}},
        {3, "TIFF", "tiff-lzw", "tif tiff", 1, 1, {1, 2, 3, 4, 5}},
        {4, "PICT", "pict", "pct pict", 0, 1, {1, 3, 4}},
        {5, "PCX", "pcx", "pcx", 1, 3, {2, 3, 4}},
        {6, "PostScript", "eps postscript", "eps ps", 0, 4, {1, 4}},
        {7, "GIF", "gif", "gif", 1, 3, {2, 3, 4}},
        {8, "WordPerfect (WPG)", "wpg", "wpg", 0, 3, {2, 3, 4}},
        {9, "Windows BMP", "bmp", "bmp dib", 1, 3, {1, 2, 3, 4}},
        {10, "Sun Raster", "sun sunraster", "rs ras", 1, 3, {3, 4}},
        {11, "Img", "img", "p", 1, 3, {2, 3, 4}},
        {12, "Img (24 Bit)", "img24", "a", 1, 1, {1}},
        {13, "Intergraph RLE", "ingr-rle", "rle", 1, 5, {5}},
        {14, "FLI", "fli", "fli", 1, 3, {3}},
        {15, "FLC", "flc", "flc", 1, 3, {3}},
        {16, "Intergraph Bump", "ingr-bump", "bum", 1, 0, {}},
        {17, "Intergraph COT", "ingr-cot", "cot", 1, 4, {4}},
        {18, "JPEG (JFIF)", "jpeg", "jpg jpeg jpe jfif", 1, 1, {1, 4}},
        {19, "Intergraph CIT", "ingr-cit", "cit", 1, 5, {5}},
        {20, "Intergraph TG4", "ingr-tg4", "tg4", 1, 0, {}},
        {21, "raw fax", "fax", "fax", 1, 0, {}},
        {22, "CALS (Type I)", "cals", "cal cals", 1, 0, {}},
        {23, "Intergraph Raster", "ingr-raster", "int", 1, 0, {}},
        {24, "RLC", "rlc", "rlc", 1, 0, {}},
        {25, "Intergraph type 29", "ingr-type29", "", 1, 0, {}},
    };
    // vekImage_formatInfo takes an index below vekImage_formatCount, not a type code. The strict
    // comparison in the loop demands rising codes and so rules out duplicates too.
    std::vector<VekFormatInfo> all(static_cast<size_t>(vekImage_formatCount()));
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(vekImage_formatInfo(int(i), &all[i]), 0);
        if (i > 0) {
            EXPECT_LT(all[i - 1].type, all[i].type) << "in code order";
        }
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Looked up by type and not by position, so the rows above do not depend on where a record
        // stands.
        const auto found = std::find_if(all.begin(), all.end(), [&](const VekFormatInfo &f) { return f.type == c.type; });
        ASSERT_NE(found, all.end());
        EXPECT_STREQ(found->title, c.title);
        EXPECT_STREQ(found->names, c.names);
        EXPECT_STREQ(found->extensions, c.extensions);
        EXPECT_EQ(found->readable, c.readable);
        EXPECT_EQ(found->defaultMode, c.defaultMode);
        // Mode m is bit m, and bit 0 stays clear: modes 1, 3 and 4 give 2 + 8 + 16 = 26. A type
        // without a writer has an empty list, a mask of 0 and default mode 0.
        uint32_t modes = 0;
        for (int m : c.modes) modes |= 1u << m;
        EXPECT_EQ(found->modes, modes);
    }
    VekFormatInfo info{};
    EXPECT_EQ(vekImage_formatInfo(-1, &info), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekImage_formatInfo(vekImage_formatCount(), &info), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekImage_formatInfo(0, nullptr), IMAGE_ERR_BAD_ARG);
}

namespace {

// A file of a type written by our own writer in its default mode.
Bytes writtenBy(const TempDir &dir, int type) {
    int mode = 0;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns Bytes. After a failure the caller still goes on with whatever was read back.
    EXPECT_EQ(imageRUX_getExportSupport(&mode, nullptr, nullptr, nullptr, nullptr, nullptr, type), 0);
    const kit::Picture p = kit::picture(mode);
    char extension[32];
    imageRUX_getExtension(extension, type);
    // Types 0 and 3 both come out as "written.tif". That works because the bytes are read back
    // before the next type is written.
    const std::string path = dir.path(std::string("written.") + extension);
    EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), type, mode, &p.size, p.rgb.data(), 0), 0);
    return readFile(path);
}

// The type content detection gives bytes, from a file named without an extension and from memory.
int detected(const TempDir &dir, const Bytes &bytes) {
    const std::string bare = dir.path("bare");
    writeFile(bare, bytes);
    const int fromFile = vekImage_typeFromContent(bare.c_str());
    // Both routes must agree, so callers need to compare only the one value returned. The file is
    // rewritten on each call, which lets one TempDir serve a whole loop.
    EXPECT_EQ(vek::registry::typeFromContent(vek::Source::memory(bytes.data(), bytes.size())), fromFile);
    return fromFile;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Magic numbers first, then the import list's probes, then the checks of headers without one:
// the types the plug-in's probing leaves to their extensions (JPEG, BMP, PCX, Sun Raster, Targa,
// CALS) are found too.
TEST(Registry, TypeFromContentTellsOurFilesApart) {
    TempDir dir;
    MessageRecorder quiet;
    // These are the types of the export list without 4, 6 and 8, which the format query marks as
    // not readable.
    for (int type : {0, 1, 2, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19}) {
        SCOPED_TRACE(type);
        // Both TIFF codes write files that say type 3; the import list asks the Bump probe before
        // the Intergraph RGB one, and both take the same data types.
        const int expected = type == 0 ? 3 : type == 1 ? 16 : type;
        EXPECT_EQ(detected(dir, writtenBy(dir, type)), expected);
    }
    // A CALS header: 128-byte records of text.
    Bytes cals(2048, ' ');
    // Type 22 has no writer, so its header is built by hand. The records are copied to offsets 0,
    // 128 and 256 without their terminating zeros, and the spaces already in the buffer pad them
    // out.
    const char *records[] = {"srcdocid: none", "rtype: 1", "rpelcnt: 000016,000008"};
    for (size_t i = 0; i < std::size(records); ++i)
        std::memcpy(cals.data() + 128 * i, records[i], std::strlen(records[i]));
    EXPECT_EQ(detected(dir, cals), IMAGEFILE_CALS);
    EXPECT_EQ(detected(dir, text("hello, world\n")), -1);
    // An empty file is unknown content, not an error: it gives -1 like plain text, whereas a
    // missing file or a null path gives IMAGE_ERR_CANNOT_OPEN.
    EXPECT_EQ(detected(dir, {}), -1);
    EXPECT_EQ(vekImage_typeFromContent(dir.path("missing").c_str()), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(vekImage_typeFromContent(nullptr), IMAGE_ERR_CANNOT_OPEN);
}

// Files other programs write, named without an extension.
TEST(Registry, TypeFromContentTellsPeersFilesApart) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    // peerType serves twice, as the prefix that tells convert which format to write and as the
    // extension of the file. "bmp3" and "bmp" must both be found as type 9.
    const struct {
        const char *peerType;
        int type;
    } cases[] = {{"gif", 7}, {"tiff", 3}, {"jpg", 18}, {"bmp3", 9}, {"bmp", 9}, {"pcx", 5}, {"sun", 10}, {"tga", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.peerType);
        const std::string made = dir.path(std::string("peer.") + c.peerType);
        // The path is quoted because it passes through a shell. A failed run ends the test, as
        // there would be no file to read.
        ASSERT_EQ(run("convert -size 16x8 gradient:red-blue " + shellQuote(std::string(c.peerType) + ":" + made)), 0);
        EXPECT_EQ(detected(dir, readFile(made)), c.type);
    }
}

// `vekimage info` tells what the library does not: the pages of a multi-page TIFF, the frames of
// an animated GIF (and which one is read), a JPEG's EXIF orientation and how to make it upright;
// and with --json the whole record, one object a file, for every type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/tool_process.h"

using namespace vek::test;

namespace {

// Returns the text of one info run. The exit status is checked with EXPECT, so a failing run still
// returns its text and the caller's comparison prints it too.
std::string infoLine(const std::string &path) {
    std::string text;
    EXPECT_EQ(runTool(ToolLaunch({"info", path}), &text), 0) << text;
    return text;
}

// The tool gets no type here, only the name, so the extension must tell it what to write. A failed
// ASSERT returns from this helper alone; the calling test goes on.
void writeCard(const std::string &path, int width, int height) {
    std::string text;
    ASSERT_EQ(runTool(ToolLaunch({"testcard", "-o", path, "--size", std::to_string(width) + "x" + std::to_string(height)}), &text),
              0)
        << text;
}

// A JPEG with an APP1 "Exif" segment after its SOI whose first directory holds the orientation.
Bytes withOrientation(const Bytes &jpeg, int orientation, bool bigEndian) {
    // Appends the low 16 bits in the chosen byte order: 0x112 becomes 01 12 when big-endian and 12
    // 01 otherwise.
    auto u16 = [bigEndian](Bytes &b, unsigned v) {
        if (bigEndian) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    // The order of the two halves has to follow the byte order as well: 4 becomes 00 00 00 04 or
    // 04 00 00 00.
    auto u32 = [&u16, bigEndian](Bytes &b, unsigned v) {
        u16(b, bigEndian ? v >> 16 : v & 0xFFFF);
        u16(b, bigEndian ? v & 0xFFFF : v >> 16);
    };
    // Offsets inside the block count from the first byte of this buffer, so the "Exif" prefix is
    // put in front only later. The 8 in the header places the directory right after these eight
    // bytes.
    Bytes tiff;
    if (bigEndian) tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
    else tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // The directory takes 2 bytes for the count, 12 for each of the two entries and 4 for the
    // closing offset: 30 bytes, 38 with the header. A new entry must raise this count.
    u16(tiff, 2);  // entries: an unrelated one first
    // The four characters fit the entry's value field, so they stand there in place of an offset.
    // Tags have to ascend, and 0x10F comes before 0x112; a reader that looked at the first entry
    // only would miss the orientation.
    u16(tiff, 0x10F), u16(tiff, 2), u32(tiff, 4), tiff.insert(tiff.end(), {'v', 'e', 'k', 0});
    // A short in the value field's first two bytes, whatever the byte order.
    u16(tiff, 0x112), u16(tiff, 3), u32(tiff, 1), u16(tiff, unsigned(orientation)), u16(tiff, 0);
    // A next-directory offset of zero ends the chain.
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    Bytes segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // A JPEG segment length counts its own two bytes but not the marker: 6 + 38 + 2 = 46, written
    // as 00 2E. It is big-endian whatever order the TIFF block uses.
    const unsigned length = unsigned(segment.size()) + 2;
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), segment.begin(), segment.end());
    // Leaves out the source's first two bytes, its SOI, because the new header already has one.
    // The input must therefore begin with FF D8.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace

// The second page has another size than the first and third, so the expected 20 x 10 shows that
// the line describes the first page and not the 30 x 12 one.
TEST(ToolInfo, CountsThePagesOfAMultiPageTiff) {
    VEK_REQUIRE_PEER("tiffcp");
    TempDir dir;
    writeCard(dir.path("a.tif"), 20, 10);
    writeCard(dir.path("b.tif"), 30, 12);
    ASSERT_EQ(run("tiffcp " + shellQuote(dir.path("a.tif")) + " " + shellQuote(dir.path("b.tif")) + " " +
                  shellQuote(dir.path("a.tif")) + " " + shellQuote(dir.path("three.tiff"))),
              0);
    EXPECT_EQ(infoLine(dir.path("three.tiff")),
              dir.path("three.tiff") +
                  ": TIFF (type 3, by content), 3 pages (the first is read), 20 x 10, true colour, origin upper left, 75 dpi\n");
    // With a single page the line leaves the count out altogether.
    EXPECT_EQ(infoLine(dir.path("a.tif")),
              dir.path("a.tif") + ": TIFF (type 3, by content), 20 x 10, true colour, origin upper left, 75 dpi\n");
}

TEST(ToolInfo, CountsTheFramesOfAnAnimatedGif) {
    TempDir dir;
    const std::string red = dir.path("red.bmp"), blue = dir.path("blue.bmp");
    const ImageSize size{16, 8};
    // The library's RGB layout goes row by row: 16 reds, 16 greens, then 16 blues, 48 bytes a row.
    // Filling the first 16 of each row with 255 gives pure red.
    Bytes rgb(3 * 16 * 8, 0);
    for (int y = 0; y < 8; ++y) std::fill_n(rgb.begin() + y * 48, 16, 255);  // red rows
    ASSERT_EQ(imageRUX_createFileFromRGB(red.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb.data(), 0), 0);
    std::string text;
    ASSERT_EQ(runTool(ToolLaunch({"convert", red, dir.path("red.gif")}), &text), 0) << text;
    // The one image of the file (descriptor to the byte before the trailer) three times over.
    const Bytes one = readFile(dir.path("red.gif"));
    // The 6-byte signature and 7-byte screen descriptor make 13 bytes. A set top bit in byte 10
    // announces a colour table of 3 << (n + 1) bytes, n being the low three bits: n = 3 gives 48
    // bytes, and the image starts at 61.
    const size_t table = (one[10] & 0x80) ? 3u << ((one[10] & 7) + 1) : 0, image = 13 + table;
    // The copying below relies on the image descriptor standing directly behind the table and on
    // the trailer being the last byte; both are asserted before anything is cut.
    ASSERT_EQ(one[image], 0x2C);
    ASSERT_EQ(one.back(), 0x3B);
    Bytes anim(one.begin(), one.begin() + std::ptrdiff_t(image));
    // Each copy stops before the trailer, which would otherwise end the file after the first
    // frame. One trailer is added after the last copy.
    for (int i = 0; i < 3; ++i) anim.insert(anim.end(), one.begin() + std::ptrdiff_t(image), one.end() - 1);
    anim.push_back(0x3B);
    const std::string path = dir.path("anim.gif");
    writeFile(path, anim);
    EXPECT_EQ(infoLine(path), path + ": GIF (type 7, by content), GIF89a, 3 frames (the first is read), 16 x 8, 16 colours, "
                                     "origin upper left\n");
    EXPECT_EQ(infoLine(dir.path("red.gif")),
              dir.path("red.gif") + ": GIF (type 7, by content), GIF89a, 16 x 8, 16 colours, origin upper left\n");

    // An animation of another program, whose first frame (red) is the one read.
    VEK_REQUIRE_PEER("convert");
    const std::string other = dir.path("other.gif");
    ASSERT_EQ(run("convert -size 16x8 xc:red xc:blue xc:lime xc:white -loop 0 " + shellQuote(other)), 0);
    // Only the start of the line is compared, since the colour count after it depends on the
    // palette the other program wrote.
    EXPECT_NE(infoLine(other).find(": GIF (type 7, by content), GIF89a, 4 frames (the first is read), 16 x 8, "),
              std::string::npos)
        << infoLine(other);
    // The reader allocates the picture, and the test gives it back with ruxSystem_vekFree.
    unsigned char *first = nullptr;
    ImageSize firstSize{};
    ASSERT_EQ(imageRUX_readFileToRGB(&first, &firstSize, other.c_str(), -1, nullptr, 0), 0);
    // A first red of 255 rules out the blue and lime frames. The first green stands one row width
    // further on, at index 16, and its 0 rules out white.
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ(first[firstSize.x], 0);
    ruxSystem_vekFree(first);
}

// Each case writes the same JPEG with another EXIF block to the same path, in both byte orders.
// The reported size stays 16 x 8 even for orientations 6 and 8: info gives the stored size, not
// the upright one.
TEST(ToolInfo, ShowsAJpegsExifOrientationAndHowToShowItUpright) {
    TempDir dir;
    writeCard(dir.path("card.jpg"), 16, 8);
    const Bytes plain = readFile(dir.path("card.jpg"));
    // The note is the exact tail expected after the origin in the info line, empty when no turn is
    // needed.
    struct Case {
        int orientation;
        bool bigEndian;
        const char *note;
    };
    // Turns are clockwise; an upright picture says nothing.
    const Case cases[] = {{1, false, ""},
                          {6, true, ", EXIF orientation 6 (upright with --rotate 90)"},
                          {8, false, ", EXIF orientation 8 (upright with --rotate 270)"},
                          {3, true, ", EXIF orientation 3 (upright with --rotate 180)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        const std::string path = dir.path("exif.jpg");
        writeFile(path, withOrientation(plain, c.orientation, c.bigEndian));
        EXPECT_EQ(infoLine(path),
                  path + ": JPEG (JFIF) (type 18, by content), 16 x 8, true colour, origin upper left" + c.note + "\n");
        // The inserted segment must not keep the picture from being decoded either.
        std::string text;
        EXPECT_EQ(runTool(ToolLaunch({"convert", path, dir.path("back.bmp")}), &text), 0) << text;
    }
    // A file with no EXIF block gives the same line as one with orientation 1.
    EXPECT_EQ(infoLine(dir.path("card.jpg")),
              dir.path("card.jpg") + ": JPEG (JFIF) (type 18, by content), 16 x 8, true colour, origin upper left\n");
}

TEST(ToolInfo, AutoOrientTurnsAJpegUprightAndThumbnailsDoSoUnasked) {
    TempDir dir;
    writeCard(dir.path("card.jpg"), 16, 8);
    const std::string turned = dir.path("turned.jpg");
    // Only the EXIF block differs from card.jpg, so both conversions below decode the same picture
    // and their BMP files can be compared byte for byte.
    writeFile(turned, withOrientation(readFile(dir.path("card.jpg")), 6, false));
    std::string text;
    ASSERT_EQ(runTool(ToolLaunch({"convert", turned, dir.path("upright.bmp"), "--auto-orient"}), &text), 0) << text;
    ASSERT_EQ(runTool(ToolLaunch({"convert", dir.path("card.jpg"), dir.path("by-hand.bmp"), "--rotate", "90"}), &text), 0)
        << text;
    const Bytes upright = readFile(dir.path("upright.bmp"));
    EXPECT_EQ(upright, readFile(dir.path("by-hand.bmp")));
    // A thumbnail is upright and without the EXIF block.
    ASSERT_EQ(runTool(ToolLaunch({"thumbnail", turned, dir.path("small.jpg"), "--size", "4x4"}), &text), 0) << text;
    ASSERT_EQ(runTool(ToolLaunch({"info", dir.path("small.jpg")}), &text), 0) << text;
    // Upright, the picture is 8 x 16, which fits 4x4 as 2 x 4; unturned it would have become 4 x
    // 2. The missing orientation note shows that no turn is left to be made.
    EXPECT_EQ(text, dir.path("small.jpg") + ": JPEG (JFIF) (type 18, by content), 2 x 4, true colour, origin upper left\n");
}

namespace {

// Checks the record of `info --json` with Debian's Python: json.tool reads it, and the keys are
// those of the Python package's vekimage.info(), in its order, with the type and size given.
constexpr char kJsonCheck[] = R"(import json, sys
keys = ["type", "type_code", "found_by", "width", "height", "layout", "alpha", "bits", "palette_count", "pages",
        "page", "delays", "loop", "resolution", "orientation", "icc", "exif", "compression", "comment", "file"]
record = json.load(open(sys.argv[1]))
assert list(record) == keys, list(record)
assert record["type_code"] == int(sys.argv[2]), record
assert [record["width"], record["height"]] == [int(sys.argv[3]), int(sys.argv[4])], record
assert record["layout"] in ("bilevel", "grey", "grey_alpha", "indexed", "rgb", "rgba"), record
assert record["found_by"] in ("content", "extension") and record["file"] == sys.argv[5], record
assert len(record["delays"]) >= 1 and set(record["resolution"]) == {"x", "y", "unit"}, record
)";

// Holds what info must report, which can differ from what was asked for when the file was written.
struct TypedFile {
    std::string path;
    int type;
    ImageSize size;
};

// A file of every type the tool both writes and reads, made from the test card; and the types it
// only reads, made by peers or by hand.
std::vector<TypedFile> everyType(const TempDir &dir) {
    std::vector<TypedFile> files;
    const std::string card = dir.path("card.bmp");
    writeCard(card, 24, 16);
    // The counter is an index into the library's list of formats, not a type code; the code comes
    // from f.type.
    for (int i = 0; i < vekImage_formatCount(); ++i) {
        VekFormatInfo f{};
        EXPECT_EQ(vekImage_formatInfo(i, &f), 0);
        if (!f.readable || f.defaultMode == 0) continue;
        // Named as the type's files are: Intergraph RGB and Bump files differ by their names only.
        const std::string extension(f.extensions, std::strcspn(f.extensions, " "));
        // The type number keeps the names apart when several types share an extension, so no file
        // overwrites another.
        const std::string path = dir.path("card-" + std::to_string(f.type) + "." + extension);
        std::string text;
        EXPECT_EQ(runTool(ToolLaunch({"convert", card, path, "--type", std::to_string(f.type)}), &text), 0) << text;
        // Every TIFF reads as type 3.
        files.push_back({path, f.type == IMAGEFILE_TIFF ? IMAGEFILE_TIFF_COMPRESSED : f.type, {24, 16}});
    }
    writeFile(dir.path("set.rlc"), {0x00, 0x02, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00});
    // This file is not made from the card, so it has a size of its own.
    files.push_back({dir.path("set.rlc"), IMAGEFILE_RLC, {8, 2}});
    // Without the peer these two types are left out and the list is shorter. The JSON test
    // requires the peer before it calls this.
    if (!findProgram("convert").empty()) {
        EXPECT_EQ(run("convert " + shellQuote(card) + " -monochrome cals:" + shellQuote(dir.path("card.cal"))), 0);
        EXPECT_EQ(run("convert " + shellQuote(card) + " -monochrome fax:" + shellQuote(dir.path("card.fax"))), 0);
        files.push_back({dir.path("card.cal"), IMAGEFILE_CALS, {24, 16}});
        // The fax page does not keep the card's 24 x 16; 1728 x 84 is the size expected of it.
        files.push_back({dir.path("card.fax"), IMAGEFILE_FAX, {1728, 84}});
    }
    return files;
}

}  // namespace

// Every file is checked alone first, for syntax and for values, and then all of them go through
// one run, which shows how the records are put together.
TEST(ToolInfo, JsonIsOneObjectAFileThatPythonReadsForEveryType) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string check = dir.path("check.py"), record = dir.path("record.json");
    // The array ends with a zero byte that must not get into the script, hence the - 1.
    writeFile(check, Bytes(kJsonCheck, kJsonCheck + sizeof kJsonCheck - 1));
    const std::vector<TypedFile> files = everyType(dir);
    // The loop below would pass just as well over a short list, so a lower bound guards against
    // types quietly dropping out.
    EXPECT_GE(files.size(), 19u);
    std::vector<std::string> all = {"info", "--json"};
    for (const TypedFile &f : files) {
        SCOPED_TRACE(f.path);
        ToolLaunch launch({"info", "--json", f.path});
        // The record goes to a file, because both Python runs read it from there.
        launch.output = record;
        ASSERT_EQ(runTool(launch), 0);
        std::string out;
        EXPECT_EQ(run("/usr/bin/python3 -m json.tool " + shellQuote(record) + " >/dev/null 2>&1"), 0);
        // The arguments fill sys.argv[1] to [5] of the script in this order: record, type, width,
        // height, path.
        EXPECT_EQ(run("/usr/bin/python3 " + shellQuote(check) + " " + shellQuote(record) + " " + std::to_string(f.type) + " " +
                          std::to_string(f.size.x) + " " + std::to_string(f.size.y) + " " + shellQuote(f.path) + " 2>&1",
                      &out),
                  0)
            << out;
        all.push_back(f.path);
    }
    // Many files: one line each.
    ToolLaunch launch(all);
    launch.output = record;
    ASSERT_EQ(runTool(launch), 0);
    std::string out;
    // The order of the redirections matters: stderr goes to the captured output first, then stdout
    // is dropped, so out holds just the error messages. The other way round both would be lost.
    EXPECT_EQ(run("/usr/bin/python3 -m json.tool --json-lines " + shellQuote(record) + " 2>&1 >/dev/null", &out), 0) << out;
    const Bytes lines = readFile(record);
    // As many newlines as files means that no object spreads over several lines and that the last
    // one is ended too.
    EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), '\n')), files.size());
}

TEST(ToolInfo, JsonTellsWhatTheLineDoesNot) {
    VEK_REQUIRE_PEER("tiffcp");
    TempDir dir;
    writeCard(dir.path("a.tif"), 20, 10);
    ASSERT_EQ(run("tiffcp " + shellQuote(dir.path("a.tif")) + " " + shellQuote(dir.path("a.tif")) + " " +
                  shellQuote(dir.path("two.tif"))),
              0);
    const std::string turned = dir.path("turned.jpg");
    writeCard(dir.path("card.jpg"), 16, 8);
    writeFile(turned, withOrientation(readFile(dir.path("card.jpg")), 8, true));
    // Each string in has must occur somewhere in the record of file; the order of the keys is left
    // to the Python check above.
    struct Case {
        std::string file;
        std::vector<std::string> has;
    };
    // Pages count from 0, so "[1]" names the second one. Its record has one delay instead of two,
    // and its "file" is the path without the "[1]".
    const Case cases[] = {
        {dir.path("two.tif"),
         {"\"type_code\":3", "\"pages\":2", "\"page\":0", "\"delays\":[0,0]", "\"layout\":\"rgb\"",
          "\"resolution\":{\"x\":75.0,\"y\":75.0,\"unit\":\"inch\"}", "\"compression\":\"none\""}},
        {dir.path("two.tif") + "[1]", {"\"page\":1", "\"delays\":[0]", "\"file\":\"" + dir.path("two.tif") + "\""}},
        {turned, {"\"orientation\":8", "\"exif\":true", "\"icc\":false", "\"compression\":\"jpeg\"", "\"bits\":8"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        ASSERT_EQ(runTool(ToolLaunch({"info", "--json", c.file}), &text), 0) << text;
        for (const std::string &has : c.has) EXPECT_NE(text.find(has), std::string::npos) << has << " in " << text;
    }
}

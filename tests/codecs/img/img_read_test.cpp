/*
 * Reads Img files assembled from the fields of ImgParts and checks what the probe, the information
 * reader and the map reader answer. A default ImgParts gives a valid picture of 3 x 2 pixels in
 * two colours, so each test changes just the fields it is about and turns the result into a file
 * with imgFile. The map reader runs through readMap, which leaves status, picture and palette in a
 * MapRead that also frees the picture. Tests that loop over "packed" expect the same answer for a
 * plain byte map and for pack-byte rows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/img/img.h"
#include "tests/codecs/img/img_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::img;
using namespace vek::img;

namespace {

// Owns the picture a read hands over and frees it in the form it was asked for, so one object
// serves one read: a second read into it would overwrite the pointer and leak the first picture.
// The count starts at -1 so that a reader reporting 0 colours can be told from one that never set
// it.
struct MapRead {
    int status = 0;
    void *image = nullptr;
    ImageSize size{};
    int count = -1;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    ~MapRead() {
        if (image) vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
    }
    bool packed = false;
    // Gives row j as plain indices in either form, so tests compare both with the same bytes. The
    // row must be present: after a stopped pack-byte read the later row pointers are null.
    Bytes row(int j) const {
        Bytes out(size_t(size.x));
        if (packed) {
            vekImage_unpackByteBuffer(out.data(), static_cast<unsigned char **>(image)[j], size.x);
        } else {
            // A plain map is one block without padding between rows: at width 3, row 1 starts at
            // byte 3.
            auto *p = static_cast<const unsigned char *>(image) + size_t(j) * size_t(size.x);
            out.assign(p, p + size.x);
        }
        return out;
    }
};

void readMap(MapRead &r, const std::string &path, bool packed, int stop = 0) {
    // Set before the call because the destructor picks the freeing format from it, and a stopped
    // read can hand over rows although its status is not 0.
    r.packed = packed;
    r.status = callMap(img_readFileToMap, &r.image, &r.size, r.red, r.green, r.blue, &r.count, path.c_str(), IMAGEFILE_IMG, packed, stop);
}

// Whether the probe, the information reader and both map readers all refuse a file.
void expectRefusedEverywhere(const Bytes &file, const std::string &what) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    writeFile(path, file);
    LeakCheck leaks;
    EXPECT_EQ(img_isImgFile(path.c_str()), IMAGE_ERROR) << what;
    ImageSize size{};
    int mode = 0;
    EXPECT_EQ(callInfo(img_readFileInfo, &size, &mode, nullptr, path.c_str(), IMAGEFILE_IMG), IMAGE_ERROR) << what;
    for (bool packed : {false, true}) {
        // A fresh MapRead for each form, so the null check below sees what this read left and not
        // an earlier result.
        MapRead r;
        readMap(r, path, packed);
        EXPECT_EQ(r.status, IMAGE_ERROR) << what << (packed ? " (pack-byte)" : "");
        EXPECT_EQ(r.image, nullptr) << what;
    }
}

// One damaged field of the fixture.
struct Damage {
    const char *what;
    // A plain function pointer, so the lambdas in the tables cannot capture; each one edits the
    // default parts it is given.
    void (*damage)(ImgParts &);
};

}  // namespace

TEST(ImgReader, ReadsTheMapAndItsPalette) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    writeFile(path, imgFile({}));
    for (bool packed : {false, true}) {
        // Declared before the MapRead, so the picture is already freed when the leak check is
        // destroyed.
        LeakCheck leaks;
        MapRead r;
        readMap(r, path, packed);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.size.x, 3);
        EXPECT_EQ(r.size.y, 2);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.row(0), (Bytes{0, 1, 1}));
        EXPECT_EQ(r.row(1), (Bytes{0, 1, 0}));
        EXPECT_EQ((Bytes{r.red[0], r.green[0], r.blue[0], r.red[1], r.green[1], r.blue[1]}),
                  (Bytes{10, 20, 30, 200, 210, 220}));
    }
}

TEST(ImgReader, ProbeAndInformation) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    writeFile(path, imgFile({}));
    EXPECT_EQ(img_isImgFile(path.c_str()), 0);
    EXPECT_EQ(img_isImgFile(dir.path("missing.p").c_str()), IMAGE_ERR_CANNOT_OPEN);
    ImageSize size{};
    int mode = 0;
    // Both outputs may be null: the caller then learns just the status.
    EXPECT_EQ(callInfo(img_readFileInfo, nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_IMG), 0);
    ASSERT_EQ(callInfo(img_readFileInfo, &size, &mode, nullptr, path.c_str(), IMAGEFILE_IMG), 0);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);
    EXPECT_EQ(mode, COLORMODE_16COLOR);
    EXPECT_EQ(callInfo(img_readFileInfo, &size, &mode, nullptr, dir.path("missing.p").c_str(), IMAGEFILE_IMG), IMAGE_ERR_CANNOT_OPEN);
}

TEST(ImgReader, SixteenColoursAndMoreAreTheTwoHundredFiftySixColourMode) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    // The boundary lies between 15 and 16: 15 colours still report the 16-colour mode, 16 already
    // the 256-colour one. The section size follows the count, 48 bytes for 16 colours, so that
    // nothing but the count varies.
    for (auto [count, expected] : {std::pair{15, COLORMODE_16COLOR}, {16, COLORMODE_256COLOR}, {256, COLORMODE_256COLOR}}) {
        ImgParts p;
        char field[16];
        std::snprintf(field, sizeof field, "%4d", count);
        p.colours = field;
        std::snprintf(field, sizeof field, "%8d", 3 * count);
        p.cmSize = field;
        p.palette.assign(size_t(3 * count), 7);
        writeFile(path, imgFile(p));
        int mode = 0;
        ASSERT_EQ(callInfo(img_readFileInfo, nullptr, &mode, nullptr, path.c_str(), IMAGEFILE_IMG), 0) << count;
        EXPECT_EQ(mode, expected) << count;
        MapRead r;
        readMap(r, path, false);
        EXPECT_EQ(r.status, 0) << count;
        EXPECT_EQ(r.count, count);
    }
}

TEST(ImgReader, FieldsAreRightAlignedDecimalText) {
    // A field of spaces is 0; leading zeros are digits like any other.
    TempDir dir;
    const std::string path = dir.path("x.p");
    ImgParts p;
    p.colours = "0002";
    p.cmSize = "00000006";
    writeFile(path, imgFile(p));
    MapRead r;
    readMap(r, path, false);
    EXPECT_EQ(r.status, 0);
    // Back to the default parts, so the leading zeros above do not carry over into the blank
    // fields.
    p = {};
    p.colours = "    ";
    p.cmSize = "        ";
    p.palette.clear();
    writeFile(path, imgFile(p));
    // The pixels still hold indices 0 and 1 although the palette is now empty, and the read
    // succeeds: the reader does not measure indices against the colour count.
    MapRead empty;
    readMap(empty, path, false);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.count, 0);
}

TEST(ImgReader, MalformedHeadersAreRefusedByEveryReader) {
    // Each case spoils one thing in the part before the palette data, which the probe and the
    // information reader judge too. The section size of 11 is one less than the 12 bytes that
    // width, height and colour count take.
    const Damage cases[] = {
        {"version 2", [](ImgParts &p) { p.version = "   2"; }},
        {"version 0", [](ImgParts &p) { p.version = "    "; }},
        {"signature", [](ImgParts &p) { p.signature = "SCMJ"; }},
        {"first tag", [](ImgParts &p) { p.atTag = "CM"; }},
        {"letter in a field", [](ImgParts &p) { p.width = "  3x"; }},
        {"space after digits", [](ImgParts &p) { p.height = "2   "; }},
        {"sign", [](ImgParts &p) { p.width = "  -3"; }},
        {"section shorter than its fields", [](ImgParts &p) { p.atSize = "      11"; }},
        {"section running past the end", [](ImgParts &p) { p.atSize = "99999999"; }},
        // The palette arrays of every caller hold 256 entries.
        {"257 colours", [](ImgParts &p) {
             // Count, section size and data agree (3 x 257 = 771), so the refusal can come from
             // the count alone.
             p.colours = " 257";
             p.cmSize = "     771";
             p.palette.assign(771, 1);
         }},
    };
    for (const Damage &c : cases) {
        ImgParts p;
        c.damage(p);
        expectRefusedEverywhere(imgFile(p), c.what);
    }
}

TEST(ImgReader, SectionSizesThatCannotHoldTheirDataAreRefused) {
    // These faults lie in the palette and pixel sections, so just the map reader is asked, in both
    // forms. Some cases shrink the size field together with the data, others leave the two in
    // disagreement; either way no picture may be handed over.
    const Damage cases[] = {
        {"palette section shorter than the count", [](ImgParts &p) { p.cmSize = "       5"; }},
        {"palette cut short", [](ImgParts &p) {
             p.cmSize = "       3";
             p.palette.resize(3);
         }},
        {"pixel section smaller than the picture", [](ImgParts &p) {
             p.pdSize = "       5";
             p.pixels.resize(5);
         }},
        {"pixels missing", [](ImgParts &p) { p.pixels.resize(4); }},
        {"pixel tag", [](ImgParts &p) { p.pdTag = "PX"; }},
        {"palette tag", [](ImgParts &p) { p.cmTag = "PD"; }},
        {"size field", [](ImgParts &p) { p.pdSize = "      x6"; }},
        {"no pixel section", [](ImgParts &p) {
             p.pdTag.clear();
             p.pdSize.clear();
             p.pixels.clear();
         }},
    };
    TempDir dir;
    const std::string path = dir.path("x.p");
    for (const Damage &c : cases) {
        ImgParts p;
        c.damage(p);
        writeFile(path, imgFile(p));
        for (bool packed : {false, true}) {
            LeakCheck leaks;
            MapRead r;
            readMap(r, path, packed);
            EXPECT_EQ(r.status, IMAGE_ERROR) << c.what;
            EXPECT_EQ(r.image, nullptr) << c.what;
        }
    }
}

TEST(ImgReader, LargerSectionsAreReadUpToWhatThePictureNeeds) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    ImgParts p;
    // 12 bytes of fields plus the 4 extra ones. The reader has to go on from the section's stated
    // end, or it would take "abcd" for the next tag; the palette section (6 + 3 bytes) needs the
    // same.
    p.atSize = "      16";
    p.atExtra = "abcd";
    p.cmSize = "       9";
    p.palette.insert(p.palette.end(), {1, 2, 3});
    p.pdSize = "       8";
    p.pixels.insert(p.pixels.end(), {9, 9});
    writeFile(path, imgFile(p));
    MapRead r;
    readMap(r, path, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.row(1), (Bytes{0, 1, 0}));
}

TEST(ImgReader, APictureTheFileCannotHoldIsNeverAllocated) {
    // 9999 x 9999 claimed, six pixels present.
    class Largest final : public ForwardingMemory {
    public:
        // Remembers the largest single request and passes each one on to the underlying memory, so
        // the reader behaves as usual while it is watched.
        size_t largest = 0;
        void *malloc(size_t n) override { return largest = std::max(largest, n), base().malloc(n); }
        void *calloc(size_t c, size_t n) override { return largest = std::max(largest, c * n), base().calloc(c, n); }
    };
    TempDir dir;
    const std::string path = dir.path("x.p");
    ImgParts p;
    p.width = "9999";
    p.height = "9999";
    // 9999 x 9999 = 99980001, so the header is consistent in itself and just the length of the
    // file contradicts it.
    p.pdSize = "99980001";
    writeFile(path, imgFile(p));
    for (bool packed : {false, true}) {
        Largest memory;
        MapRead r;
        readMap(r, path, packed);
        EXPECT_EQ(r.status, IMAGE_ERROR);
        // Zero means that not even a small block was requested through malloc or calloc before the
        // refusal.
        EXPECT_EQ(memory.largest, 0u);
    }
}

TEST(ImgReader, EmptyPicturesAreRefused) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    ImgParts p;
    p.width = "   0";
    // 0 x 2 pixels need 0 bytes, so the section size fits and the refusal is due to the empty
    // picture itself.
    p.pdSize = "       0";
    p.pixels.clear();
    writeFile(path, imgFile(p));
    MapRead r;
    readMap(r, path, false);
    EXPECT_EQ(r.status, IMAGE_ERROR);
    EXPECT_EQ(r.image, nullptr);
}

TEST(ImgReader, AStopIsOne) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    writeFile(path, imgFile({}));
    // Plain map: asked after the header and after the palette, nothing handed over.
    for (int at : {0, 1}) {
        LeakCheck leaks;
        // The status expected below is 1, not the 5 given here.
        StopFunction stop(at, 5);
        MapRead r;
        readMap(r, path, false, stop.id());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.image, nullptr);
        EXPECT_EQ(stop.args()[0], (std::vector<int>{0, 0}));
    }
    // Pack-byte rows: asked before each row (progress polling); the rows read so far are handed
    // over, the others absent.
    LeakCheck leaks;
    // Polls 0 and 1 are the ones after the header and the palette, poll 2 comes before row 0 and
    // poll 3 before row 1. Stopping at poll 3 therefore leaves exactly row 0 read.
    StopFunction stop(3);
    MapRead r;
    readMap(r, path, true, stop.id());
    ASSERT_EQ(r.status, 1);
    ASSERT_NE(r.image, nullptr);
    EXPECT_EQ(stop.args()[2], (std::vector<int>{2, 0}));
    EXPECT_EQ(stop.args()[3], (std::vector<int>{2, 1}));
    EXPECT_EQ(r.row(0), (Bytes{0, 1, 1}));
    EXPECT_EQ(static_cast<unsigned char **>(r.image)[1], nullptr);
}

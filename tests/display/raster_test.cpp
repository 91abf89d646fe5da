/*
 * Checks the raster elements made from an RGB image by reading their bytes back. The fixture's
 * create stores the new list in list_, elementsOf cuts the host's bytes into a header followed by
 * its components, and the tests compare fields at fixed offsets. Two-colour images are expected as
 * run lengths and others as one byte per pixel, with long rows spread over several components. The
 * host's colour table and settings are shared state, so they are reset around each test and have
 * to be set before create. The last tests cover stops, refused arguments and failures of the host
 * or of memory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/display/display_services.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// One element of a list read back from the standalone host.
struct Element {
    Bytes bytes;
    template <class T>
    T field(size_t at) const {
        // Copied out with memcpy because an offset need not suit the alignment of T. A read past
        // the end records a failure and gives 0, so the test goes on without touching foreign
        // memory.
        T v{};
        if (at + sizeof v > bytes.size()) {
            ADD_FAILURE() << "field at " << at << " beyond the element's " << bytes.size() << " bytes";
            return v;
        }
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    }
    uint16_t u16(size_t at) const { return field<uint16_t>(at); }
    uint32_t u32(size_t at) const { return field<uint32_t>(at); }
    int32_t s32(size_t at) const { return field<int32_t>(at); }
    // A range value: the halves swapped back, then the sign bit restored.
    int32_t range(int i) const {
        // Six values start at byte 4: the low x, y and z, then the high ones. For example 1000 is
        // 0x000003E8; with the sign bit flipped it is 0x800003E8, and with the halves swapped it
        // is stored as 0x03E88000. Undoing both steps gives 1000 again.
        const uint32_t stored = u32(4 + 4 * size_t(i));
        return int32_t(((stored << 16) | (stored >> 16)) ^ 0x80000000u);
    }
};

std::vector<Element> elementsOf(void *list) {
    // The first call, without a buffer, only asks for the size; the second fills the buffer. A
    // negative answer is raised to 0 below, as it would otherwise become a huge size.
    const long n = vekHost_getElementBytes(list, nullptr, 0);
    EXPECT_GT(n, 0);
    Bytes all(size_t(std::max(n, 0L)));
    vekHost_getElementBytes(list, all.data(), all.size());
    std::vector<Element> out;
    size_t at = 0;
    while (at + 4 <= all.size()) {
        uint16_t wordsToFollow;
        std::memcpy(&wordsToFollow, &all[at + 2], 2);
        // The word count leaves out the first two words, so the header's 46 means 2 * (46 + 2) =
        // 96 bytes. The length is at least 4, so the loop moves forward even on a count of 0.
        const size_t length = 2 * (size_t(wordsToFollow) + 2);
        // An element that claims more than is left fails here and is then clipped to the bytes
        // present, which also ends the loop.
        EXPECT_LE(at + length, all.size());
        out.push_back({Bytes(all.begin() + long(at), all.begin() + long(std::min(at + length, all.size())))});
        at += length;
    }
    return out;
}

// Runs of a bilevel component, as many as it holds (its data length from its word count).
std::vector<uint16_t> runsOf(const Element &e) {
    std::vector<uint16_t> out;
    uint32_t total = 0;
    // Runs start at byte 52, and byte 50 holds the pixels they must cover. Stopping at that total
    // keeps anything stored after the last run from being read as another one.
    for (size_t at = 52; at + 1 < e.bytes.size() && total < e.u16(50); at += 2) {
        out.push_back(e.u16(at));
        total += out.back();
    }
    return out;
}

struct Rgb {
    unsigned char r, g, b;
};

// A row-planar image from pixels listed row by row.
Bytes planar(const std::vector<Rgb> &pixels, int w, int h) {
    // Each row holds w reds, then w greens, then w blues. With w = 3, pixel x = 2 of row 1 has its
    // red at 9 + 2 = 11, its green at 14 and its blue at 17.
    Bytes rgb(size_t(3 * w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb &p = pixels[size_t(y * w + x)];
            rgb[size_t(3 * w * y + x)] = p.r;
            rgb[size_t(3 * w * y + w + x)] = p.g;
            rgb[size_t(3 * w * y + 2 * w + x)] = p.b;
        }
    return rgb;
}

// A colour table of one muddy colour except black at 0 and white at 7.
Bytes blackAndWhiteTable() {
    // The filler colour is neither black nor white, so those two can match exactly only at indices
    // 0 and 7, which lets the tests name the expected index.
    Bytes table(768);
    for (int i = 0; i < 256; ++i) {
        table[size_t(3 * i)] = 100;
        table[size_t(3 * i + 1)] = 60;
        table[size_t(3 * i + 2)] = 20;
    }
    std::memset(&table[0], 0, 3);
    // Entry 7 starts at byte 3 * 7 = 21.
    std::memset(&table[21], 255, 3);
    return table;
}

constexpr Rgb K{0, 0, 0}, W{255, 255, 255};

// The balanced palette as the host's active colour table, and in the three arrays.
void useBalancedPalette(unsigned char *r, unsigned char *g, unsigned char *b) {
    int count = 0;
    imageRUX_getBalancedPalette(r, g, b, &count);
    Bytes table(768);
    for (int i = 0; i < 256; ++i) table[size_t(3 * i)] = r[i], table[size_t(3 * i + 1)] = g[i], table[size_t(3 * i + 2)] = b[i];
    vekHost_setColorTable(table.data());
}

class RasterElements : public ::testing::Test {
protected:
    void SetUp() override { vekHost_resetDisplay(); }
    void TearDown() override {
        if (list_) vekHost_freeElementList(list_);
        vekHost_resetDisplay();
    }

    // Puts the result in list_, which TearDown frees. A test that calls this again after a success
    // must first free the list and set list_ to null, or the earlier list is lost.
    int create(const Bytes &rgb, ImageSize size, bool useTable, bool background, int stop = 0, int level = 1,
               double scale = 1.0, std::array<double, 3> origin = {0, 0, 0}) {
        return imageRUX_createRasterFromRGB(&list_, rgb.data(), &size, origin.data(), scale, level, useTable,
                                            background, stop);
    }

    void *list_ = nullptr;
};

}  // namespace

TEST_F(RasterElements, HeaderAndComponentFieldsAtTheirOffsets) {
    LeakCheck leaks;
    // The table and the active settings must be in place before create, because the elements take
    // their indices and their fields at 28, 32 and 36 from them.
    vekHost_setColorTable(blackAndWhiteTable().data());
    vekHost_setActiveSettings(5, 0x0011, 0x01020304);
    const Bytes rgb = planar({K, W, K, W, W, K}, 3, 2);
    ASSERT_EQ(create(rgb, {3, 2}, true, true, 0, 9, 2.5, {1000.4, 2000.6, -30}), 0);
    EXPECT_EQ(vekHost_elementListValidated(list_), 1);
    const std::vector<Element> e = elementsOf(list_);
    ASSERT_EQ(e.size(), 3u) << "a header and one component per row";

    const Element &h = e[0];
    EXPECT_EQ(h.bytes.size(), 96u);
    // The element type sits in the high byte and the level, 9, in the low one.
    EXPECT_EQ(h.u16(0), (87 << 8) | 9);
    EXPECT_EQ(h.u16(2), 46);
    // The origin is the top left corner and is rounded before the size is applied: 1000.4 becomes
    // 1000 and 2000.6 becomes 2001. Then x ends at 1000 + 3 * 2.5 = 1007.5, rounded to 1008, and y
    // goes down to 2001 - 2 * 2.5 = 1996.
    const int32_t range[6] = {1000, 1996, -30, 1008, 2001, -30};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.range(i), range[i]) << "range " << i;
    EXPECT_EQ(h.u16(28), 5);
    // Counts the words from word 16 on: 96 bytes are 48 words, less 16 gives 32. The components
    // below follow the same rule with 29 words.
    EXPECT_EQ(h.u16(30), 32);
    // The active value 0x0011 comes back with the bit 0x0200 added.
    EXPECT_EQ(h.u16(32), 0x0211);
    EXPECT_EQ(h.u32(36), 0x01020304u);
    // Bits 3 to 7 hold the storage format, 9 for runs of two colours; the byte rows in later tests
    // have 2 there.
    const uint32_t flags = (1u << 2) | (9u << 3) | (1u << 8) | (1u << 9) | (1u << 10);
    EXPECT_EQ(h.u32(44), flags);
    EXPECT_EQ(h.bytes[48], 0) << "background: index 0 with the background flag";
    EXPECT_EQ(h.bytes[49], 7) << "foreground: white";
    EXPECT_EQ(h.u16(50), 3);
    EXPECT_EQ(h.u16(52), 2);
    EXPECT_EQ(h.u32(64), 0u);
    EXPECT_EQ(h.u32(68), 0u);
    double scale;
    std::memcpy(&scale, &h.bytes[72], 8);
    EXPECT_EQ(scale, 2.5);
    EXPECT_EQ(h.s32(80), 1000);
    EXPECT_EQ(h.s32(84), 2001);
    EXPECT_EQ(h.s32(88), -30);

    // Neighbouring rows share a rounded edge: 2001 - 2.5 = 1998.5 becomes 1999, the low y of row 0
    // and the high y of row 1. Runs alternate from the background on, so black, white, black is 1,
    // 1, 1.
    struct Want {
        int32_t yLow, yHigh;
        std::vector<uint16_t> runs;
    };
    // Row 1 starts with the foreground: its runs begin with 0.
    const Want want[] = {{1999, 2001, {1, 1, 1}}, {1996, 1999, {0, 2, 1}}};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const Element &c = e[size_t(row) + 1];
        EXPECT_EQ(c.bytes.size(), 58u);
        // Unlike the header, a component has the bit 0x80 set beside its level.
        EXPECT_EQ(c.u16(0), (88 << 8) | 0x80 | 9);
        EXPECT_EQ(c.u16(2), 29 - 2);
        EXPECT_EQ(c.range(0), 1000);
        EXPECT_EQ(c.range(1), want[row].yLow);
        EXPECT_EQ(c.range(3), 1008);
        EXPECT_EQ(c.range(4), want[row].yHigh);
        EXPECT_EQ(c.range(5), -30);
        EXPECT_EQ(c.u16(28), 5);
        EXPECT_EQ(c.u16(30), 29 - 16);
        EXPECT_EQ(c.u16(32), 0x0211);
        EXPECT_EQ(c.u32(36), 0x01020304u);
        // The flags and the two colour indices lie 4 bytes earlier than in the header: 40, 44 and
        // 45 instead of 44, 48 and 49.
        EXPECT_EQ(c.u32(40), flags);
        EXPECT_EQ(c.bytes[44], 0);
        EXPECT_EQ(c.bytes[45], 7);
        EXPECT_EQ(c.u16(46), 0);
        EXPECT_EQ(c.u16(48), row);
        EXPECT_EQ(c.u16(50), 3);
        EXPECT_EQ(runsOf(c), want[row].runs);
    }
    unsigned char table[768];
    EXPECT_EQ(vekHost_getAttachedColorTable("Image Palette", table), IMAGE_ERR_BAD_ARG) << "table used unchanged";
}

// Without the flag the rarer colour becomes the foreground, and a tie goes to the higher index.
// The table has only 0 for black and 7 for white, so the expected indices are fixed.
TEST_F(RasterElements, TwoColoursWithoutTheBackgroundFlag) {
    vekHost_setColorTable(blackAndWhiteTable().data());
    struct Case {
        const char *name;
        std::vector<Rgb> pixels;
        int foreground, background;
    };
    const Case cases[] = {
        {"white rarer", {K, K, W, K}, 7, 0},
        {"black rarer", {W, K, W, W}, 0, 7},
        {"as frequent: the higher index", {K, W, W, K}, 7, 0},
        {"one colour only: both", {W, W, W, W}, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(create(planar(c.pixels, 4, 1), {4, 1}, true, false), 0);
        const std::vector<Element> e = elementsOf(list_);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].u32(44) >> 3 & 31, 9u);
        EXPECT_EQ(e[0].bytes[49], c.foreground);
        EXPECT_EQ(e[0].bytes[48], c.background);
        if (c.foreground == c.background) {
            // With both indices equal the pixels count as foreground: an empty background run,
            // then all 4 pixels.
            EXPECT_EQ(runsOf(e[1]), (std::vector<uint16_t>{0, 4}));
        }
        vekHost_freeElementList(list_);
        list_ = nullptr;
    }
}

TEST_F(RasterElements, ByteRowsAreCutInto1400PixelPieces) {
    LeakCheck leaks;
    unsigned char r[256], g[256], b[256];
    useBalancedPalette(r, g, b);
    std::vector<Rgb> pixels;
    // The colours vary along the row so that it needs more than two indices and is stored as
    // bytes, and so that a piece cut at the wrong column would show.
    for (int i = 0; i < 3000; ++i) pixels.push_back({uint8_t(i % 256), uint8_t(i / 12), uint8_t((i * 7) % 256)});
    const Bytes rgb = planar(pixels, 3000, 1);
    const ImageSize size{3000, 1};
    ASSERT_EQ(create(rgb, size, true, false), 0);

    unsigned char *map = nullptr;
    // The expected bytes come from mapping the same image to the same palette. The map belongs to
    // the caller, who gives it back with ruxSystem_vekFree.
    ASSERT_EQ(imageRUX_RGBToMap(&map, rgb.data(), &size, r, g, b, 256, 0), 0);
    const Bytes indices(map, map + 3000);
    ruxSystem_vekFree(map);

    const std::vector<Element> e = elementsOf(list_);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].u32(44) >> 3 & 31, 2u);
    EXPECT_EQ(e[0].bytes[48], 0);
    EXPECT_EQ(e[0].bytes[49], 1);
    // 3000 pixels make two full pieces of 1400 and a rest of 200; each component gives its first
    // column at byte 46.
    const int first[] = {0, 1400, 2800}, pixelCount[] = {1400, 1400, 200};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Element &c = e[size_t(i) + 1];
        EXPECT_EQ(c.u16(46), first[i]);
        EXPECT_EQ(c.u16(48), 0);
        EXPECT_EQ(c.u16(50), pixelCount[i]);
        EXPECT_EQ(c.bytes.size(), 52u + size_t(pixelCount[i]));
        EXPECT_EQ(Bytes(c.bytes.begin() + 52, c.bytes.end()),
                  Bytes(indices.begin() + first[i], indices.begin() + first[i] + pixelCount[i]));
    }
}

TEST_F(RasterElements, APieceOfAnOddNumberOfPixelsIsPaddedToWholeWords) {
    unsigned char r[256], g[256], b[256];
    useBalancedPalette(r, g, b);
    struct Case {
        int width;
        std::vector<int> firsts, counts;
    };
    // Width 3: one piece of 3; width 1401: a whole piece and one of a single pixel.
    const Case cases[] = {{3, {0}, {3}}, {1401, {0, 1400}, {1400, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<Rgb> pixels;
        for (int i = 0; i < c.width; ++i) pixels.push_back({uint8_t(i * 97), uint8_t(255 - i * 3), uint8_t(i % 2 ? 0 : 255)});
        const Bytes rgb = planar(pixels, c.width, 1);
        const ImageSize size{c.width, 1};
        ASSERT_EQ(create(rgb, size, true, false), 0);
        unsigned char *map = nullptr;
        ASSERT_EQ(imageRUX_RGBToMap(&map, rgb.data(), &size, r, g, b, 256, 0), 0);
        const Bytes indices(map, map + c.width);
        ruxSystem_vekFree(map);
        const std::vector<Element> e = elementsOf(list_);
        ASSERT_EQ(e.size(), 1 + c.firsts.size());
        EXPECT_EQ(e[0].u32(44) >> 3 & 31, 2u);  // bytes
        for (size_t i = 0; i < c.firsts.size(); ++i) {
            SCOPED_TRACE(i);
            const Element &piece = e[i + 1];
            // For n = 3, 52 + 3 = 55 bytes take 28 words, or 56 bytes with one of padding. The
            // pixel count at byte 50 stays 3, so a reader can tell the padding from data.
            const int n = c.counts[i], words = (52 + n + 1) / 2;  // the data rounded up to whole words
            EXPECT_EQ(piece.u16(2), words - 2);
            EXPECT_EQ(piece.u16(30), words - 16);
            EXPECT_EQ(piece.bytes.size(), size_t(2 * words));
            EXPECT_EQ(piece.u16(46), c.firsts[i]);
            EXPECT_EQ(piece.u16(50), n);
            // The piece's last pixel, just before the padding byte of an odd count.
            EXPECT_EQ(piece.bytes[size_t(52 + n - 1)], indices[size_t(c.firsts[i] + n - 1)]);
            EXPECT_EQ(Bytes(piece.bytes.begin() + 52, piece.bytes.begin() + 52 + n),
                      Bytes(indices.begin() + c.firsts[i], indices.begin() + c.firsts[i] + n));
        }
        vekHost_freeElementList(list_);
        list_ = nullptr;
    }
}

TEST_F(RasterElements, AnOptimisedPaletteTakesTheTopOfTheTable) {
    LeakCheck leaks;
    // 100 colours in 100 different cells of the optimiser's histogram.
    std::vector<Rgb> pixels;
    // Red steps by 24 along a row and green by 24 from row to row, which gives 10 * 10 different
    // colours.
    for (int i = 0; i < 100; ++i) pixels.push_back({uint8_t((i % 10) * 24), uint8_t((i / 10) * 24), 128});
    const Bytes rgb = planar(pixels, 10, 10);
    const ImageSize size{10, 10};
    unsigned char r[240], g[240], b[240];
    int n = 0;
    ASSERT_EQ(imageRUX_getOptimizedPalette(r, g, b, &n, 240, rgb.data(), &size, 0), 0);
    ASSERT_EQ(n, 100);

    ASSERT_EQ(create(rgb, size, false, false), 0);
    unsigned char table[768];
    ASSERT_EQ(vekHost_getAttachedColorTable("Image Palette", table), 0);
    for (int entry = 0; entry < 256; ++entry) {
        SCOPED_TRACE(entry);
        // The 100 colours fill entries 255 - 100 = 155 to 254 in the optimiser's order. Entry 255
        // and those below 155 keep the active table, where each entry is its own grey level.
        if (entry >= 155 && entry <= 254) {
            EXPECT_EQ(table[3 * entry], r[entry - 155]);
            EXPECT_EQ(table[3 * entry + 1], g[entry - 155]);
            EXPECT_EQ(table[3 * entry + 2], b[entry - 155]);
        } else {
            EXPECT_EQ(table[3 * entry], entry) << "the active grey ramp";
        }
    }
}

TEST_F(RasterElements, LongBilevelRowsGoOnInFurtherComponents) {
    vekHost_setColorTable(blackAndWhiteTable().data());
    // 2000 runs of one pixel: more than one component holds.
    std::vector<Rgb> pixels;
    for (int x = 0; x < 2000; ++x) pixels.push_back(x % 2 ? W : K);
    ASSERT_EQ(create(planar(pixels, 2000, 1), {2000, 1}, true, true), 0);
    const std::vector<Element> e = elementsOf(list_);
    ASSERT_GT(e.size(), 2u);
    int column = 0;
    for (size_t i = 1; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        const Element &c = e[i];
        // After the 52 leading bytes at most (1536 - 52) / 2 = 742 runs fit, so 2000 runs need
        // three components or more.
        EXPECT_LE(c.bytes.size(), 1536u);
        EXPECT_EQ(c.u16(46), column);
        EXPECT_EQ(c.u16(48), 0);
        // Runs from a background (black) run: the pixels decoded equal the row's.
        bool white = false;
        int x = column;
        for (uint16_t run : runsOf(c)) {
            // Odd columns are white. Decoding starts again with a background run in each
            // component, so one that begins on a white pixel has to open with a run of 0.
            for (int k = 0; k < run; ++k, ++x) ASSERT_EQ(x % 2 == 1, white) << "column " << x;
            white = !white;
        }
        EXPECT_EQ(x - column, c.u16(50));
        // The next component must begin at the column where this one ended, so a gap or an overlap
        // fails at its byte 46.
        column = x;
    }
    EXPECT_EQ(column, 2000);
}

TEST_F(RasterElements, StoppedDuringTheRowsKeepsTheRowsMade) {
    vekHost_setColorTable(blackAndWhiteTable().data());
    const Bytes rgb = planar({K, W, W, K, K, K}, 2, 3);
    StopFunction stop(1, 5);
    // The stop's own answer, 5, is returned along with a usable list, so a caller must free the
    // list even though the status is not 0.
    ASSERT_EQ(create(rgb, {2, 3}, true, false, stop.id()), 5);
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(vekHost_elementListValidated(list_), 1);
    const std::vector<Element> e = elementsOf(list_);
    ASSERT_EQ(e.size(), 2u) << "the header and row 0";
    EXPECT_EQ(stop.args()[0], (std::vector<int>{0, 0})) << "plain polling";
}

TEST_F(RasterElements, StoppedDuringThePaletteMakesNothing) {
    const Bytes rgb = planar({K, W, W, K}, 2, 2);
    StopFunction stop(0, 3);
    // Without the table a palette has to be worked out first, and the stop falls in that step. The
    // result is 1, not the stop's 3, and neither a list nor a colour table is left.
    EXPECT_EQ(create(rgb, {2, 2}, false, false, stop.id()), 1);
    EXPECT_EQ(list_, nullptr);
    unsigned char table[768];
    EXPECT_EQ(vekHost_getAttachedColorTable("Image Palette", table), IMAGE_ERR_BAD_ARG);
}

TEST_F(RasterElements, ArgumentsOutOfRange) {
    // Holds 12 bytes, enough for a 2 by 2 image only; the case 65536 wide must therefore be
    // refused before its pixels are read.
    const Bytes rgb(3 * 4, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        ImageSize size;
        int level;
        double scale;
        std::array<double, 3> origin;
    };
    // The limits follow from the fields: the width is stored in 16 bits, so 65536 is one too many,
    // and a range value ends at 2147483647. A scale of 2e9 would fit alone, but two columns reach
    // 4e9.
    const Case cases[] = {
        {"no columns", {0, 4}, 1, 1, {0, 0, 0}},
        {"wider than 16 bits", {65536, 1}, 1, 1, {0, 0, 0}},
        {"level 64", {2, 2}, 64, 1, {0, 0, 0}},
        {"level -1", {2, 2}, -1, 1, {0, 0, 0}},
        {"scale 0", {2, 2}, 1, 0, {0, 0, 0}},
        {"scale NaN", {2, 2}, 1, nan, {0, 0, 0}},
        {"origin NaN", {2, 2}, 1, 1, {0, nan, 0}},
        {"origin beyond 32 bits", {2, 2}, 1, 1, {3e9, 0, 0}},
        {"range beyond 32 bits", {2, 2}, 1, 2e9, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(create(rgb, c.size, true, false, 0, c.level, c.scale, c.origin), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(list_, nullptr);
    }
}

namespace {

// Counts the descriptors the library holds and fails the chosen call.
class CountingDesignFile : public ForwardingDesignFile {
public:
    int live = 0;
    bool failTable = false, failAppend = false;
    int getColorTable(unsigned char *t) override { return failTable ? -1 : ForwardingDesignFile::getColorTable(t); }
    int newDescriptor(void **d, void *z, const unsigned char *h) override {
        const int status = ForwardingDesignFile::newDescriptor(d, z, h);
        // Counted only on success, since a failed call leaves nothing to free; freeDescriptor
        // takes one off again, so 0 at the end means that each descriptor was released.
        if (status == 0) ++live;
        return status;
    }
    int appendElement(void *d, const unsigned char *e) override {
        return failAppend ? -1 : ForwardingDesignFile::appendElement(d, e);
    }
    void freeDescriptor(void *d) override {
        --live;
        ForwardingDesignFile::freeDescriptor(d);
    }
};

}  // namespace

TEST_F(RasterElements, HostFailuresLeaveNothing) {
    LeakCheck leaks;
    const Bytes rgb = planar({K, W, W, K}, 2, 2);
    CountingDesignFile file;
    // The two failures are tried one at a time. With the table readable again, the second call
    // gets as far as appending, when a descriptor already exists and has to be freed before the
    // error is returned.
    file.failTable = true;
    EXPECT_EQ(create(rgb, {2, 2}, true, false), IMAGE_ERROR);
    file.failTable = false;
    file.failAppend = true;
    EXPECT_EQ(create(rgb, {2, 2}, true, false), IMAGE_ERROR);
    EXPECT_EQ(list_, nullptr);
    EXPECT_EQ(file.live, 0);
}

TEST_F(RasterElements, AllocationFailuresLeaveNothing) {
    std::vector<Rgb> pixels;
    for (int i = 0; i < 12; ++i) pixels.push_back({uint8_t(i * 20), uint8_t(255 - i * 20), uint8_t(i * 7)});
    const Bytes rgb = planar(pixels, 4, 3);
    CountingDesignFile file;
    for (bool useTable : {true, false}) {
        SCOPED_TRACE(useTable);
        // Uses a list of its own instead of list_, so each attempt starts from null and cleans up
        // after itself. Both values of useTable are run because only false adds the palette's own
        // allocations.
        exhaustAllocations([&] {
            void *list = nullptr;
            const ImageSize size{4, 3};
            const double origin[3] = {0, 0, 0};
            const int status = imageRUX_createRasterFromRGB(&list, rgb.data(), &size, origin, 1, 1, useTable, 0, 0);
            if (status != 0) {
                EXPECT_EQ(list, nullptr);
            }
            // Freed through file so that live goes down again and the count after the attempts is
            // meaningful.
            if (list) file.freeDescriptor(list);
            return status;
        });
        EXPECT_EQ(file.live, 0);
    }
}

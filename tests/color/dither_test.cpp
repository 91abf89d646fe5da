/*
 * Checks palette dithering with error diffusion, both through the exported functions, which share
 * one ditherer, and through vek::Ditherer objects that hold their own state. A run is initialise,
 * then rows from top to bottom, then cleanup; the row order matters because each row leaves error
 * for the next. Many tests build the palette so that the index written reveals the sample after
 * gamma and carried error, which makes hidden arithmetic visible in the output bytes. Others limit
 * allocations or pass unusual widths and counts, and the last compares random pictures with a
 * plain model of the algorithm.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "color/dither.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// Entry i is r[i], g[i], b[i], held as three parallel arrays because the initialise functions take
// one pointer per channel. Append through add so that the arrays stay equally long: count looks at
// red alone.
struct Palette {
    Bytes r, g, b;
    void add(int red, int green, int blue) {
        r.push_back(uint8_t(red));
        g.push_back(uint8_t(green));
        b.push_back(uint8_t(blue));
    }
    int count() const { return int(r.size()); }
};

// Dithers row-planar RGB rows (each 3 * width bytes) with a fresh ditherer.
Bytes ditherImage(const Palette &p, const Bytes &planar, int width, double gamma = 1.0) {
    // The width must not be zero here, and bytes beyond the last whole row are not dithered.
    const int rows = int(planar.size()) / (3 * width);
    // One index byte per pixel, prefilled with 0xEE so that a pixel the ditherer never wrote
    // stands out in a comparison.
    Bytes out(planar.size() / 3, 0xEE);
    imageRUX_ditherInitializeWithGamma(p.count(), p.r.data(), p.g.data(), p.b.data(), width, gamma);
    // Rows must go in from top to bottom, since the error carried down from row y is used by row y
    // + 1.
    for (int y = 0; y < rows; ++y) {
        const unsigned char *row = planar.data() + 3 * width * y;
        imageRUX_ditherRow(out.data() + width * y, row, row + width, row + 2 * width, width);
    }
    imageRUX_ditherCleanup();
    return out;
}

// Lays pixels out as a full red plane, then green, then blue: (1,2,3), (4,5,6) become 1 4 2 5 3 6.
// This is the layout ditherImage expects for each row.
Bytes planarRow(const std::vector<std::array<int, 3>> &pixels) {
    const size_t w = pixels.size();
    Bytes row(3 * w);
    for (size_t i = 0; i < w; ++i)
        for (int c = 0; c < 3; ++c) row[c * w + i] = uint8_t(pixels[i][c]);
    return row;
}

}  // namespace

TEST(GammaTable, MatchesTheWorkedValues) {
    struct Case {
        double gamma;
        int index, value;
    };
    // Entry i is 255 * (i / 255)^(1 / gamma), rounded. Gamma 2.2 lifts entry 128 to about 186.4,
    // so 186; gamma 0.5 squares the fraction, so entry 128 becomes 16384 / 255, about 64.25, and
    // entry 7 about 0.19, which rounds to 0.
    const Case cases[] = {
        {2.2, 0, 0}, {2.2, 1, 21}, {2.2, 128, 186}, {2.2, 255, 255},
        {0.5, 0, 0}, {0.5, 7, 0},  {0.5, 128, 64},  {0.5, 255, 255},
        {1.0, 77, 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << " entry " << c.index);
        uint8_t table[256];
        vek::buildGammaTable(c.gamma, table);
        EXPECT_EQ(table[c.index], c.value);
    }
    uint8_t table[256];
    vek::buildGammaTable(0.5, table);
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(table[i], 0) << i;
}

TEST(GammaTable, LivesInTaggedScratchOnlyWhenItCorrects) {
    // Declared first, so it is destroyed last, after the scratch table t has been released.
    LeakCheck leaks;
    // Gamma 1.0 would map every byte to itself, so no table is handed out.
    EXPECT_FALSE(vek::gammaTable(1.0));
    vek::Scratch t = vek::gammaTable(2.2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t.size(), 256u);
    EXPECT_EQ(t.data()[128], 186);
    AllocationLimit none(0);
    // A failed allocation gives the same false result as gamma 1.0, so a caller that tests the
    // result simply goes on without correction.
    EXPECT_FALSE(vek::gammaTable(2.2));
}

TEST(GammaTable, DegenerateGammasStayInsideTheByteRange) {
    // 1/gamma is infinite, negative or NaN here; every entry must still be a defined byte.
    for (double gamma : {0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(gamma);
        uint8_t table[256];
        vek::buildGammaTable(gamma, table);
        for (int v : table) EXPECT_LE(v, 255);
    }
    uint8_t table[256];
    vek::buildGammaTable(-1.0, table);
    EXPECT_EQ(table[0], 255);  // 0^-1 is infinite
    // 255 / 255 is 1, and 1 to any power stays 1, so the top entry is 255 for a negative gamma
    // too.
    EXPECT_EQ(table[255], 255);
}

// Probe palette: entry 0 is the error source colour (red only); entries 1..254 are (v, 200, 200)
// for v = 0..253, so a pixel (v, 200, 200) shows its error-adjusted red value as index v + 1 and
// passes no error on. The source pixel is far from every probe entry, so it maps to entry 0.
TEST(Dither, SplitsTheErrorIntoTheFourNeighbours) {
    // The four shares are what reaches the red value of each neighbour. For +100: 300 / 16 = 18
    // goes below left, leaving 82; 410 / 13 = 31 goes below, leaving 51; 51 / 8 = 6 goes below
    // right, and the remaining 45 goes right.
    struct Case {
        const char *name;
        int source, sourceEntry;
        int right, belowLeft, below, belowRight;
        int s;  // probe red value, chosen so that no two probe values share a colour cache cell
    };
    const Case cases[] = {
        {"error +100", 200, 100, 45, 18, 31, 6, 50},
        {"error -100", 100, 200, -45, -18, -31, -6, 148},
        {"error 254 clamped to 127", 255, 0, 56, 23, 40, 8, 50},
        {"white taken as 254", 255, 255, -1, 0, 0, 0, 48},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int s = c.s;
        Palette p;
        // The source colour has to be entry 0: in the first three cases it lies more than one
        // coarse cell from the source pixel, so it is reached as the fallback index for a search
        // without candidates. Its zero green and blue equal those of the source pixel, so only red
        // carries error.
        p.add(c.sourceEntry, 0, 0);
        for (int v = 0; v <= 253; ++v) p.add(v, 200, 200);
        Bytes image = planarRow({{s, 200, 200}, {c.source, 0, 0}, {s, 200, 200}, {s, 200, 200}});
        Bytes below = planarRow({{s, 200, 200}, {s, 200, 200}, {s, 200, 200}, {s, 200, 200}});
        image.insert(image.end(), below.begin(), below.end());
        const Bytes out = ditherImage(p, image, 4);
        // A probe shows its red value plus one, since entry 0 is taken. With error +100 and s = 50
        // the right neighbour becomes 95 and gives index 96. The first and last pixels of both
        // rows lie out of reach, except the one below left.
        const Bytes expected = {uint8_t(s + 1), 0, uint8_t(s + c.right + 1), uint8_t(s + 1),
                                uint8_t(s + c.belowLeft + 1), uint8_t(s + c.below + 1),
                                uint8_t(s + c.belowRight + 1), uint8_t(s + 1)};
        EXPECT_EQ(out, expected);
    }
}

TEST(Dither, GammaCorrectsSamplesBeforeTheSearch) {
    Palette grey;
    // Entry v is the grey v, so the index written is the sample as the search saw it. Grey 255 is
    // left out because index 255 is never used.
    for (int v = 0; v < 255; ++v) grey.add(v, v, v);
    const Bytes pixel = planarRow({{128, 128, 128}});
    EXPECT_EQ(ditherImage(grey, pixel, 1, 2.2), Bytes{186});
    EXPECT_EQ(ditherImage(grey, pixel, 1, 1.0), Bytes{128});
    EXPECT_EQ(ditherImage(grey, planarRow({{1, 1, 1}}), 1, 2.2), Bytes{21});
}

TEST(Dither, NeverProducesIndex255) {
    // Entry 255 is the only exact match; the closest of 0..254 must be used instead.
    Palette p;
    for (int i = 0; i < 255; ++i) p.add(200, 200, 200);
    // Its squared distance to (10, 20, 30) is 20 * 20 = 400. The other usable entries lie three
    // coarse cells away and are no candidates, and a failed search would give 0, so 9 proves that
    // the search found this entry.
    p.r[9] = 30;  // the nearest usable entry to the test colour
    p.g[9] = 20;
    p.b[9] = 30;
    p.add(10, 20, 30);
    ASSERT_EQ(p.count(), 256);
    EXPECT_EQ(ditherImage(p, planarRow({{10, 20, 30}}), 1), Bytes{9});

    // A random picture against a 256-entry palette, with a count beyond 256 as well.
    std::mt19937 rng(7);
    Palette full;
    for (int i = 0; i < 256; ++i) full.add(int(rng() & 255), int(rng() & 255), int(rng() & 255));
    Bytes image(3 * 64 * 16);
    for (auto &v : image) v = uint8_t(rng());
    for (int count : {256, 1000}) {
        // The palette arrays hold 256 entries, so with a count of 1000 this also relies on the
        // count being cut before the arrays are read.
        imageRUX_ditherInitialize(count, full.r.data(), full.g.data(), full.b.data(), 64);
        Bytes out(64 * 16);
        for (int y = 0; y < 16; ++y) {
            const unsigned char *row = image.data() + 3 * 64 * y;
            imageRUX_ditherRow(out.data() + 64 * y, row, row + 64, row + 128, 64);
        }
        imageRUX_ditherCleanup();
        for (uint8_t v : out) ASSERT_NE(v, 255);
    }
}

TEST(Dither, SearchesOnlyNearbyEntriesAndKeepsTheFirstOfEqualDistances) {
    struct Case {
        const char *name;
        Palette palette;
        std::array<int, 3> pixel;
        int index;
    };
    Palette farOnly;  // no entry within one coarse cell of (250, 250, 250): index 0
    farOnly.add(0, 0, 0);
    // Entry 1 is closer to the pixel than entry 0, so a search of the whole palette would give 1;
    // the expected 0 shows the fallback.
    farOnly.add(20, 20, 20);
    Palette tie;  // both at distance 100 from (10, 0, 0)
    tie.add(20, 0, 0);
    tie.add(0, 0, 0);
    Palette none;
    const Case cases[] = {
        {"no candidate", farOnly, {250, 250, 250}, 0},
        {"equal distances", tie, {10, 0, 0}, 0},
        {"empty palette", none, {90, 90, 90}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ditherImage(c.palette, planarRow({c.pixel}), 1), Bytes{uint8_t(c.index)});
    }
}

TEST(Dither, ReusesTheIndexFoundForAColourCell) {
    // (0,0,0) and (7,7,7) share a cache cell: whichever comes first decides for both.
    Palette p;
    // A cache cell spans 8 values per channel, and here each colour is an exact entry. The first
    // pixel therefore passes on no error, and the second takes the cached index although its own
    // entry fits better.
    p.add(0, 0, 0);
    p.add(7, 7, 7);
    EXPECT_EQ(ditherImage(p, planarRow({{0, 0, 0}, {7, 7, 7}}), 2), (Bytes{0, 0}));
    EXPECT_EQ(ditherImage(p, planarRow({{7, 7, 7}, {0, 0, 0}}), 2), (Bytes{1, 1}));
}

TEST(Dither, InterleavedSamplesGiveTheSameIndicesAsPlanes) {
    std::mt19937 rng(3);
    Palette p;
    for (int i = 0; i < 40; ++i) p.add(int(rng() & 255), int(rng() & 255), int(rng() & 255));
    const int w = 37, h = 9;
    Bytes planar(3 * w * h);
    for (auto &v : planar) v = uint8_t(rng());
    const Bytes interleaved = planarToInterleaved(planar, w, h);
    const Bytes expected = ditherImage(p, planar, w);

    Bytes out(w * h);
    ASSERT_EQ(imageRUX_ditherInitialize(p.count(), p.r.data(), p.g.data(), p.b.data(), w), 0);
    for (int y = 0; y < h; ++y) {
        const unsigned char *row = interleaved.data() + 3 * w * y;
        // The three pointers start at the first red, green and blue sample, and the step of 3
        // moves each to the next pixel. The call is expected to return -1 even though it writes
        // the row, so the output has to be checked, not the status.
        EXPECT_EQ(imageRUX_ditherRowWithOffset(out.data() + w * y, row, row + 1, row + 2, w, 3), -1);
    }
    imageRUX_ditherCleanup();
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(vek::dither::initialized());

    // A ditherer of one's own gives the same indices.
    Bytes own(w * h);
    vek::Ditherer ditherer(p.count(), p.r.data(), p.g.data(), p.b.data(), w);
    ASSERT_TRUE(ditherer);
    for (int y = 0; y < h; ++y) ditherer.interleavedRow(own.data() + w * y, interleaved.data() + 3 * w * y, w);
    EXPECT_EQ(own, expected);
}

TEST(Dither, WritesNothingWhenUninitialisedOrTooWide) {
    Palette p;
    p.add(0, 0, 0);
    const Bytes row = planarRow(std::vector<std::array<int, 3>>(11, {9, 9, 9}));
    const unsigned char *r = row.data(), *g = r + 11, *b = r + 22;
    Bytes out(11, 0xEE);
    const Bytes untouched(11, 0xEE);

    imageRUX_ditherCleanup();  // harmless when not initialised
    // Without an initialised ditherer the row is refused and the 0xEE bytes stay.
    EXPECT_EQ(imageRUX_ditherRow(out.data(), r, g, b, 11), -1);
    EXPECT_EQ(out, untouched);

    // Room for 10 pixels: a row of 11 is refused whole rather than cut to 10, while a row of 10 is
    // written and leaves the eleventh byte alone.
    imageRUX_ditherInitialize(1, p.r.data(), p.g.data(), p.b.data(), 10);
    EXPECT_EQ(imageRUX_ditherRow(out.data(), r, g, b, 11), -1);
    EXPECT_EQ(out, untouched);
    imageRUX_ditherRow(out.data(), r, g, b, 10);
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[10], 0xEE);
    imageRUX_ditherCleanup();

    imageRUX_ditherRow(out.data(), r, g, b, 1);
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_EQ(out[0], 0);  // from before the cleanup

    // Width 0 holds nothing and dithers nothing.
    LeakCheck leaks;
    // Width 0 reports success but leaves the ditherer uninitialised, whereas a negative width
    // reports failure. A status of 0 alone thus does not mean that rows can be dithered.
    EXPECT_EQ(imageRUX_ditherInitialize(1, p.r.data(), p.g.data(), p.b.data(), 0), 0);
    EXPECT_FALSE(vek::dither::initialized());
    EXPECT_EQ(imageRUX_ditherInitialize(1, p.r.data(), p.g.data(), p.b.data(), -3), -1);
    imageRUX_ditherCleanup();
}

TEST(Dither, AllocationFailuresLeaveItUninitialisedAndLeakNothing) {
    Palette grey;
    for (int v = 0; v < 255; ++v) grey.add(v, v, v);
    const Bytes pixel = planarRow({{128, 128, 128}});
    const int steps = exhaustAllocations([&] {
        const int status =
            imageRUX_ditherInitializeWithGamma(grey.count(), grey.r.data(), grey.g.data(), grey.b.data(), 1, 2.2);
        // Status and state must agree on each run, whether the allocation succeeded or not. The
        // cleanup that follows runs in both cases, so no run inherits a ditherer from the one
        // before.
        EXPECT_EQ(status == 0, vek::dither::initialized());
        imageRUX_ditherCleanup();
        return status == 0 ? 0 : IMAGE_ERR_NO_MEMORY;
    });
    EXPECT_EQ(steps, 1);  // the error rows are the only allocation that must succeed

    {
        LeakCheck leaks;
        AllocationLimit none(0);
        EXPECT_EQ(imageRUX_ditherInitialize(grey.count(), grey.r.data(), grey.g.data(), grey.b.data(), 1), -1);
        Bytes out{0xEE};
        imageRUX_ditherRow(out.data(), pixel.data(), pixel.data() + 1, pixel.data() + 2, 1);
        EXPECT_EQ(out, Bytes{0xEE});
        imageRUX_ditherCleanup();
    }
    {
        // The gamma table cannot be had: dithering goes on without correction.
        LeakCheck leaks;
        // The single allocation goes to the error rows, so they have to be requested before the
        // gamma table. Grey 128 then stays 128, where the table would have made it 186.
        AllocationLimit rowsOnly(1);
        EXPECT_EQ(ditherImage(grey, pixel, 1, 2.2), Bytes{128});
    }
}

TEST(Dither, ReinitialisingReleasesTheFormerStateAndOwnDitherersCleanUp) {
    LeakCheck leaks;
    Palette p;
    p.add(0, 0, 0);
    imageRUX_ditherInitializeWithGamma(1, p.r.data(), p.g.data(), p.b.data(), 8, 2.2);
    // Initialises again with no cleanup in between: the rows and table of the first call must be
    // released here, as the one cleanup below can only free the second set.
    imageRUX_ditherInitializeWithGamma(1, p.r.data(), p.g.data(), p.b.data(), 16, 2.2);
    imageRUX_ditherCleanup();
    {
        vek::Ditherer own(1, p.r.data(), p.g.data(), p.b.data(), 8, 0.5);
        EXPECT_TRUE(own);
        EXPECT_TRUE(own.initialized());
        EXPECT_FALSE(vek::dither::initialized());  // the exported ditherer is not touched
    }
    {
        AllocationLimit none(0);
        vek::Ditherer own(1, p.r.data(), p.g.data(), p.b.data(), 8);
        EXPECT_FALSE(own);
    }
}

TEST(Dither, TwoDitherersGoOnSideBySideWithTheExportedOne) {
    // The exported ditherer and a ditherer of one's own, row by row in turn, each give what it
    // gives alone: nothing is shared.
    Palette p;
    // Six entries, v = 0, 51, ... 255, are too few to match most samples, so error keeps flowing.
    // Any error row or cache shared between the two ditherers would then change the indices.
    for (int v = 0; v < 256; v += 51) p.add(v, 255 - v, v / 2);
    const int w = 13, h = 6;
    Bytes planar(3 * w * h);
    for (size_t i = 0; i < planar.size(); ++i) planar[i] = uint8_t(i * 37 + 11);
    const Bytes expected = ditherImage(p, planar, w);

    ASSERT_EQ(imageRUX_ditherInitialize(p.count(), p.r.data(), p.g.data(), p.b.data(), w), 0);
    vek::Ditherer own(p.count(), p.r.data(), p.g.data(), p.b.data(), w);
    Bytes exported(w * h), mine(w * h);
    for (int y = 0; y < h; ++y) {
        const unsigned char *row = planar.data() + 3 * w * y;
        imageRUX_ditherRow(exported.data() + w * y, row, row + w, row + 2 * w, w);
        own.planarRow(mine.data() + w * y, row, w);
    }
    imageRUX_ditherCleanup();
    EXPECT_EQ(exported, expected);
    EXPECT_EQ(mine, expected);
}

TEST(Dither, ARowOfNoPixelsDropsTheCarriedError) {
    // Row 0 leaves an error of +100 below its second pixel; after a call with no pixels the
    // next row starts from a cleared error row, so every probe pixel maps to itself.
    Palette p;
    p.add(100, 0, 0);
    for (int v = 0; v <= 253; ++v) p.add(v, 200, 200);
    const int s = 50;
    const Bytes first = planarRow({{s, 200, 200}, {200, 0, 0}, {s, 200, 200}, {s, 200, 200}});
    const Bytes probes = planarRow({{s, 200, 200}, {s, 200, 200}, {s, 200, 200}, {s, 200, 200}});
    const unsigned char *pr = probes.data();
    Bytes out(4);
    // Neither 0 nor a negative count exceeds the width, so the call is not refused as too wide; it
    // counts as a row and replaces the carried error with zeros.
    for (int empty : {0, -2}) {
        SCOPED_TRACE(empty);
        imageRUX_ditherInitialize(p.count(), p.r.data(), p.g.data(), p.b.data(), 4);
        imageRUX_ditherRow(out.data(), first.data(), first.data() + 4, first.data() + 8, 4);
        ASSERT_EQ(out, (Bytes{s + 1, 0, s + 45 + 1, s + 1}));
        EXPECT_EQ(imageRUX_ditherRow(out.data(), pr, pr + 4, pr + 8, empty), -1);
        imageRUX_ditherRow(out.data(), pr, pr + 4, pr + 8, 4);
        imageRUX_ditherCleanup();
        // Had the error survived, the shares 18, 31 and 6 would show as 69, 82 and 57 in the first
        // three pixels instead of 51.
        EXPECT_EQ(out, Bytes(4, s + 1));
    }
}

namespace {

// The ditherer written out step by step, without its lookup tables: error rows of width + 2
// entries, the sample clamp to 0..254, the 8x8x8 index cache, the candidate lists of the coarse
// cell and its neighbours, and the four shares taken in order by truncating division.
struct ModelDitherer {
    // Only the first 255 entries are usable, because 255 marks a cache cell that has not been
    // looked up yet and so cannot be an index.
    int width = 0, usable = 0;
    const Palette *p = nullptr;
    // Pixel i owns entry i + 1. The spare entry at each end takes the shares that fall outside the
    // picture, so the first and last pixel need no special case.
    std::vector<int> current, next;  // 3 terms per entry
    std::vector<int> cache = std::vector<int>(32768, 255);
    // One list for each of the 4 * 4 * 4 coarse cells, 64 values wide per channel. A list is
    // filled when its cell is first searched, and built tells an empty list from one not made yet.
    std::vector<std::vector<int>> lists = std::vector<std::vector<int>>(64);
    std::vector<bool> built = std::vector<bool>(64, false);
    uint8_t gamma[256];

    ModelDitherer(const Palette &palette, int w, double g) : width(w), p(&palette) {
        usable = std::min(palette.count(), 255);
        current.assign(size_t(3 * (w + 2)), 0);
        next = current;
        for (int i = 0; i < 256; ++i)
            gamma[i] = g == 1.0 ? uint8_t(i) : uint8_t(255.0 * std::pow(i / 255.0, 1.0 / g) + 0.499999);
    }
    // Searches the entries whose coarse cell differs by at most one step in each channel. Lists
    // are in ascending order and only a strictly smaller distance replaces the best, so the lowest
    // index wins a tie. An empty list gives 0.
    int closest(int r, int g, int b) {
        const int cell = (r >> 6) * 16 + (g >> 6) * 4 + (b >> 6);
        if (!built[size_t(cell)]) {
            built[size_t(cell)] = true;
            for (int i = 0; i < usable; ++i)
                if (std::abs((p->r[i] >> 6) - (r >> 6)) <= 1 && std::abs((p->g[i] >> 6) - (g >> 6)) <= 1 &&
                    std::abs((p->b[i] >> 6) - (b >> 6)) <= 1)
                    lists[size_t(cell)].push_back(i);
        }
        int best = 0, bestDistance = -1;
        for (int i : lists[size_t(cell)]) {
            const int dr = r - p->r[i], dg = g - p->g[i], db = b - p->b[i];
            const int d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
            // Nothing can beat distance 0 and a later equal would not replace it, so stopping here
            // changes no result.
            if (d == 0) break;
        }
        return best;
    }
    void row(uint8_t *out, const uint8_t *planes, int n) {
        // Returns before the error rows are cleared or swapped, so a refused row leaves the
        // carried error as it was.
        if (n > width) return;
        // After the last swap this holds the spent error of an earlier row, which must go before
        // new shares are added.
        std::fill(next.begin(), next.end(), 0);
        for (int i = 0; i < n; ++i) {
            int v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = gamma[planes[c * width + i]] + current[size_t(3 * (i + 1) + c)];
                // The top is 254, so a white sample of 255 meets a white entry with an error of
                // -1.
                v[c] = v[c] < 0 ? 0 : v[c] >= 255 ? 254 : v[c];
            }
            // Five bits per channel pick one of 32768 cells; (7, 7, 7) falls in cell 0 and (254,
            // 254, 254) in cell 32767. It is a reference, so the index found below is stored for
            // later pixels of the same cell.
            int &cell = cache[size_t((v[0] >> 3) * 1024 + (v[1] >> 3) * 32 + (v[2] >> 3))];
            if (cell == 255) cell = closest(v[0], v[1], v[2]);
            out[i] = uint8_t(cell);
            const Bytes *entries[3] = {&p->r, &p->g, &p->b};
            for (int c = 0; c < 3; ++c) {
                // The error is measured from the adjusted sample to the chosen entry, even when
                // that entry came from the cache. An error of 254 is cut to 127, and the excess is
                // dropped.
                int e = std::clamp(v[c] - (*entries[c])[size_t(cell)], -127, 127);
                // Each share is taken from what the former ones left, so the order matters and the
                // four always add up to e. Division truncates toward zero, so -100 gives -18, -31,
                // -6 and -45, the mirror image of +100.
                const int a = (3 * e) / 16;
                next[size_t(3 * i + c)] += a;
                e -= a;
                const int b = (5 * e) / 13;
                next[size_t(3 * (i + 1) + c)] += b;
                e -= b;
                const int d = e / 8;
                next[size_t(3 * (i + 2) + c)] += d;
                // Goes into the row being read, where the next pixel picks it up in this same
                // loop.
                current[size_t(3 * (i + 2) + c)] += e - d;
            }
        }
        std::swap(current, next);
    }
};

}  // namespace

TEST(Dither, MatchesTheStepByStepDithererOnRandomPictures) {
    std::mt19937 rng(21);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        Palette p;
        // At least one entry, because the model reads entry 0 when a search finds nothing; up to
        // 300, so that some palettes exceed the 255 usable ones.
        const int count = 1 + int(rng() % 300);
        for (int i = 0; i < count; ++i) {
            // Multiples of 51 leave only 216 possible colours, which makes duplicate entries and
            // equal distances common.
            if (trial % 3 == 0)
                p.add(int(rng() % 6) * 51, int(rng() % 6) * 51, int(rng() % 6) * 51);
            else
                p.add(int(rng() & 255), int(rng() & 255), int(rng() & 255));
        }
        const int w = 1 + int(rng() % 50), h = 1 + int(rng() % 8);
        const double gamma = trial % 4 == 0 ? 2.2 : trial % 4 == 1 ? 0.6 : 1.0;
        Bytes image(size_t(3 * w * h));
        // Every fifth picture holds just 0 and 255, which pushes errors and samples into their
        // clamps.
        for (auto &v : image) v = trial % 5 == 0 ? ((rng() & 1) ? 255 : 0) : uint8_t(rng());
        ModelDitherer model(p, w, gamma);
        imageRUX_ditherInitializeWithGamma(p.count(), p.r.data(), p.g.data(), p.b.data(), w, gamma);
        for (int y = 0; y < h; ++y) {
            const unsigned char *row = image.data() + 3 * w * y;
            // Short rows run from 0 to w pixels, but the planes stay w bytes apart. Both buffers
            // are compared in full, so a byte written past n fails too.
            const int n = rng() % 4 ? w : int(rng() % unsigned(w + 1));  // some short rows
            Bytes want(size_t(w), 0xEE), got(size_t(w), 0xEE);
            model.row(want.data(), row, n);
            imageRUX_ditherRow(got.data(), row, row + w, row + 2 * w, n);
            ASSERT_EQ(got, want) << "row " << y;
        }
        imageRUX_ditherCleanup();
    }
}

/*
 * Checks a palette optimizer against worked results, size limits, stop requests and a second
 * implementation. The helpers turn short pixel lists into row-planar images or frame views, call
 * the optimizer and return a Result for comparison. Colours come out as box centres over a 32 x 32
 * x 32 cell histogram, so expected channels are multiples of 4 rather than the input values.
 * ModelCut repeats the cut slowly over such a histogram, and random pictures must give the same
 * colours in the same order from both.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "color/palette_optimizer.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

using Pixel = std::array<int, 3>;
using Colours = std::vector<Pixel>;

// A one-row row-planar RGB image of the given pixels, each repeated `times` times.
Bytes rowImage(const std::vector<std::pair<Pixel, int>> &runs) {
    // Expands the runs first, then splits the pixels into planes: w reds, w greens, w blues. The
    // run {{1, 2, 3}, 2} gives w = 2 and the bytes 1 1 2 2 3 3.
    std::vector<Pixel> pixels;
    for (const auto &[p, times] : runs) pixels.insert(pixels.end(), size_t(times), p);
    const size_t w = pixels.size();
    Bytes row(3 * w);
    for (size_t i = 0; i < w; ++i)
        for (int c = 0; c < 3; ++c) row[c * w + i] = uint8_t(pixels[i][c]);
    return row;
}

// Both numbers start at -999, so a call that stores no status or count can't pass for one that
// gave 0. colours is filled from the first count entries after status 0 and stays empty otherwise,
// as the channel arrays start uninitialised.
struct Result {
    int status = -999;
    int count = -999;
    Colours colours;
};

Result optimise(const Bytes &image, ImageSize size, int maxColors, int stop = 0) {
    Result res;
    unsigned char r[256], g[256], b[256];
    res.status = imageRUX_getOptimizedPalette(r, g, b, &res.count, maxColors, image.data(), &size, stop);
    if (res.status == 0)
        for (int i = 0; i < res.count; ++i) res.colours.push_back({r[i], g[i], b[i]});
    return res;
}

Result optimiseRow(const std::vector<std::pair<Pixel, int>> &runs, int maxColors) {
    const Bytes image = rowImage(runs);
    return optimise(image, {int32_t(image.size() / 3), 1}, maxColors);
}

// 32 x 32 pixels over 1024 distinct cells.
Bytes manyCells() {
    Bytes image(3 * 32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char *row = image.data() + 3 * 32 * y;
            row[x] = uint8_t(x * 8);
            row[32 + x] = uint8_t(y * 8);
            row[64 + x] = uint8_t((x ^ y) * 8);
        }
    return image;
}

}  // namespace

TEST(OptimizedPalette, GivesTheWorkedPalettes) {
    struct Case {
        const char *name;
        std::vector<std::pair<Pixel, int>> runs;
        int maxColors;
        Colours expected;
    };
    // Expected colours stand in box order: a cut leaves the lower part in its place and appends
    // the upper part. A channel is (min + max) * 4 over cell indexes: 100 lies in cell 12 and
    // gives 96, and a box over cells 0 to 31 gives 124.
    const Case cases[] = {
        {"black and white", {{{0, 0, 0}, 3}, {{255, 255, 255}, 5}}, 256, {{0, 0, 0}, {248, 248, 248}}},
        {"one cell", {{{255, 255, 255}, 4}, {{250, 249, 248}, 1}}, 256, {{248, 248, 248}}},
        {"one cell, centre of the cell's value", {{{100, 50, 20}, 2}}, 16, {{96, 48, 16}}},
        // Counters saturate at 255: the 1000-pixel cells weigh 255 each, so the pair of 300-pixel
        // cells (600) is cut before the pair of 1000-pixel cells (510).
        {"saturated counters",
         {{{0, 0, 0}, 1000}, {{0, 0, 248}, 1000}, {{248, 248, 0}, 300}, {{248, 248, 248}, 300}},
         3,
         {{0, 0, 124}, {248, 248, 0}, {248, 248, 248}}},
        // Equal counts: the box that comes last in the table is cut.
        {"last box wins a tie",
         {{{0, 0, 0}, 100}, {{0, 0, 248}, 100}, {{248, 248, 0}, 100}, {{248, 248, 248}, 100}},
         3,
         {{0, 0, 124}, {248, 248, 0}, {248, 248, 248}}},
        // Red is the longest axis; the lower part takes slices while they stay within half the count.
        {"longest axis at the median",
         {{{0, 0, 0}, 5}, {{80, 0, 0}, 5}, {{160, 8, 0}, 10}},
         2,
         {{40, 0, 0}, {160, 8, 0}}},
        // Equal extents: green before red, red before blue.
        {"green cut on a tie with red",
         {{{0, 0, 0}, 5}, {{80, 0, 0}, 5}, {{0, 80, 0}, 5}},
         2,
         {{40, 0, 0}, {0, 80, 0}}},
        {"red cut on a tie with blue",
         {{{0, 0, 0}, 5}, {{80, 0, 0}, 5}, {{0, 0, 80}, 5}},
         2,
         {{0, 0, 40}, {80, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result res = optimiseRow(c.runs, c.maxColors);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.count, int(c.expected.size()));
        EXPECT_EQ(res.colours, c.expected);
    }
}

TEST(OptimizedPalette, ClampsTheMaximumAndReachesIt) {
    const Bytes image = manyCells();
    struct Case {
        int maxColors, count;
    };
    // Values outside 1 to 256 act as 256. The image has 1024 occupied cells, so there is enough to
    // cut for each of these limits to be reached exactly.
    const Case cases[] = {{0, 256}, {-5, 256}, {257, 256}, {100000, 256}, {256, 256}, {16, 16}, {1, 1}, {2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maxColors);
        const Result res = optimise(image, {32, 32}, c.maxColors);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.count, c.count);
        for (const Pixel &p : res.colours)
            for (int v : p) {
                EXPECT_LE(v, 248);
                EXPECT_EQ(v % 4, 0);
            }
    }
}

TEST(OptimizedPalette, DependsOnlyOnTheCellsOfThePixels) {
    const Result a = optimiseRow({{{0, 0, 0}, 5}, {{130, 64, 200}, 3}, {{255, 0, 9}, 2}}, 256);
    // Same cells as above once the three low bits are dropped: 130 and 135 are both in cell 16, 64
    // and 71 in 8, 200 and 207 in 25, 9 and 15 in 1.
    const Result b = optimiseRow({{{7, 7, 7}, 5}, {{135, 71, 207}, 3}, {{248, 7, 15}, 2}}, 256);
    EXPECT_EQ(a.colours, b.colours);
    EXPECT_EQ(a.count, 3);
}

TEST(OptimizedPalette, AnImageWithoutPixelsGivesNoColours) {
    // The buffer does hold grey pixels, so a count of 0 must come from the zero or negative size.
    const Bytes image(3 * 4 * 4, 0x80);
    for (ImageSize size : {ImageSize{0, 4}, ImageSize{4, 0}, ImageSize{0, 0}, ImageSize{-3, 4}, ImageSize{4, -1}}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        const Result res = optimise(image, size, 256);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.count, 0);
    }
}

TEST(OptimizedPalette, StopsWithOneAndStoresNothing) {
    const Bytes image = manyCells();
    // Polls count from 0: a stop at 31 comes at the last of the 32 rows and must still discard the
    // result. The call count stopAt + 1 shows that polling ends with the stop.
    for (int stopAt : {0, 5, 31}) {
        SCOPED_TRACE(stopAt);
        StopFunction stop(stopAt, 7);
        unsigned char r[256] = {1}, g[256] = {2}, b[256] = {3};
        int count = -42;
        ImageSize size{32, 32};
        EXPECT_EQ(imageRUX_getOptimizedPalette(r, g, b, &count, 256, image.data(), &size, stop.id()), 1);
        EXPECT_EQ(count, -42);
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(g[0], 2);
        EXPECT_EQ(b[0], 3);
        EXPECT_EQ(stop.calls(), stopAt + 1);
    }
    StopFunction never;
    const Result res = optimise(image, {32, 32}, 256, never.id());
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(never.calls(), 32);  // once per row, plain polling
    for (const auto &args : never.args()) EXPECT_EQ(args, (std::vector<int>{0, 0}));
}

namespace {

// Answers from a script, one answer per poll, then 0.
struct ScriptedStop {
    // Registers this as the callback's context, so the object must stay at one address until the
    // destructor unregisters it. Registration waits for the body, when answers and polls are
    // initialised, because call uses both.
    explicit ScriptedStop(std::vector<int> answers) : answers(std::move(answers)) {
        id = vekHost_registerFunction(&ScriptedStop::call, this);
    }
    ~ScriptedStop() { vekHost_unregisterFunction(id); }
    static int call(void *context, const int *, int) {
        auto *self = static_cast<ScriptedStop *>(context);
        const size_t i = self->polls++;
        return i < self->answers.size() ? self->answers[i] : 0;
    }
    std::vector<int> answers;
    size_t polls = 0;
    int id = 0;
};

// view points into rgb's storage. Moving a Frame keeps that storage, but a copy's view would still
// point into the source, which must then outlive it.
struct Frame {
    Bytes rgb;
    vek::palette::FrameView view;
};

Frame frame(int x0, int y0, int x1, int y1, Pixel colour) {
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    Frame f;
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c) f.rgb.insert(f.rgb.end(), size_t(w), uint8_t(colour[c]));
    f.view = {f.rgb.data(), x0, y0, x1, y1};
    return f;
}

Result optimiseFrames(const std::vector<vek::palette::FrameView> &frames, int maxColors, int stop = 0) {
    Result res;
    unsigned char r[256], g[256], b[256];
    res.status = vek::palette::optimizeFrames(r, g, b, &res.count, maxColors, frames, stop);
    if (res.status == 0)
        for (int i = 0; i < res.count; ++i) res.colours.push_back({r[i], g[i], b[i]});
    return res;
}

}  // namespace

TEST(OptimizedMoviePalette, CountsEveryFrameRectangle) {
    const Frame first = frame(0, 0, 5, 3, {0, 0, 0});
    const Frame blank{{}, {nullptr, 0, 0, 5, 3}};
    const Frame patch = frame(2, 1, 3, 2, {255, 255, 255});
    const Result res = optimiseFrames({first.view, blank.view, patch.view}, 256);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.colours, (Colours{{0, 0, 0}, {248, 248, 248}}));

    EXPECT_EQ(optimiseFrames({}, 256).count, 0);
    EXPECT_EQ(optimiseFrames({blank.view}, 256).count, 0);
}

TEST(OptimizedMoviePalette, FollowsTheLastPoll) {
    const Frame black = frame(0, 0, 1, 1, {0, 0, 0});  // 2 rows
    const Frame white = frame(0, 0, 1, 1, {255, 255, 255});
    const std::vector<vek::palette::FrameView> frames = {black.view, white.view};
    // Polls: frame 0, row 0, row 1, frame 1, row 0, row 1.
    struct Case {
        const char *name;
        std::vector<int> answers;
        int status;
        Colours colours;
    };
    // The row poll comes before the row is counted: in the overruled case black stops at its row 0
    // and leaves no colour, so white remains alone. An answer of 3 still gives status 1, and after
    // a stop at the last row no later poll can overrule it.
    const Case cases[] = {
        {"no stop", {}, 0, {{0, 0, 0}, {248, 248, 248}}},
        {"stop before the first frame", {1}, 1, {}},
        {"stop before a later frame", {0, 0, 0, 3}, 1, {}},
        {"stop at the last row", {0, 0, 0, 0, 0, 1}, 1, {}},
        // A stop at a row only ends that frame's rows; the next frame's poll decides.
        {"row stop overruled by the frame poll", {0, 1, 0, 0}, 0, {{248, 248, 248}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStop stop(c.answers);
        const Result res = optimiseFrames(frames, 256, stop.id);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.colours, c.colours);
    }
}

namespace {

// The median cut written out step by step over a saturating histogram: box bounds as
// {red min, red max, green min, green max, blue min, blue max}.
struct ModelBox {
    int count;
    int b[6];
};

struct ModelCut {
    // 32 * 32 * 32 cells, indexed r * 1024 + g * 32 + b. run adds to them without clearing, so
    // each picture needs a new ModelCut.
    std::vector<int> h = std::vector<int>(32768, 0);

    int slice(const ModelBox &box, int axis, int v) const {
        int lo[3] = {box.b[0], box.b[2], box.b[4]}, hi[3] = {box.b[1], box.b[3], box.b[5]};
        lo[axis] = hi[axis] = v;
        int sum = 0;
        for (int r = lo[0]; r <= hi[0]; ++r)
            for (int g = lo[1]; g <= hi[1]; ++g)
                for (int b = lo[2]; b <= hi[2]; ++b) sum += h[size_t(r * 1024 + g * 32 + b)];
        return sum;
    }
    // Moves each bound inwards to the nearest slice that holds pixels. The box must hold at least
    // one, because the loops end at a filled slice and test no other limit. An axis one cell wide
    // is left alone.
    void shrink(ModelBox &box) const {
        for (int axis = 0; axis < 3; ++axis) {
            int &lo = box.b[2 * axis], &hi = box.b[2 * axis + 1];
            if (lo < hi)
                while (slice(box, axis, lo) == 0) ++lo;
            if (lo < hi)
                while (slice(box, axis, hi) == 0) --hi;
        }
    }
    Colours run(const Bytes &image, int w, int rows, int maxColors) {
        for (int y = 0; y < rows; ++y)
            for (int i = 0; i < w; ++i) {
                const unsigned char *row = image.data() + 3 * w * y;
                int &c = h[size_t((row[i] >> 3) * 1024 + (row[w + i] >> 3) * 32 + (row[2 * w + i] >> 3))];
                // Capped at 255: 300 pixels and 1000 pixels in a cell weigh the same.
                if (c < 255) ++c;
            }
        const int target = maxColors >= 1 && maxColors <= 256 ? maxColors : 256;
        std::vector<ModelBox> boxes{{0, {0, 31, 0, 31, 0, 31}}};
        for (int c : h) boxes[0].count += c;
        shrink(boxes[0]);
        while (int(boxes.size()) < target) {
            int chosen = -1;
            for (int i = 0; i < int(boxes.size()); ++i) {
                const ModelBox &x = boxes[size_t(i)];
                const bool cuttable = x.b[1] > x.b[0] || x.b[3] > x.b[2] || x.b[5] > x.b[4];
                // With >= a later box replaces an earlier one of equal count. Boxes of a single
                // cell can't be cut, so the palette may end below the target.
                if (cuttable && (chosen < 0 || x.count >= boxes[size_t(chosen)].count)) chosen = i;
            }
            if (chosen < 0) break;
            ModelBox box = boxes[size_t(chosen)];
            const int dr = box.b[1] - box.b[0], dg = box.b[3] - box.b[2], db = box.b[5] - box.b[4];
            const int axis = dg >= dr && dg >= db ? 1 : dr >= db ? 0 : 2;
            const int min = box.b[2 * axis], max = box.b[2 * axis + 1], half = box.count / 2;
            // The first slice goes to the lower part even if it exceeds half, and p stops at max
            // at the latest. As shrunk bounds hold pixels at both ends, neither part is empty.
            // With slices 5, 5, 10 half is 10 and the lower part takes the first two.
            int acc = slice(box, axis, min), p = min + 1;
            while (p < max && acc + slice(box, axis, p) <= half) acc += slice(box, axis, p++);
            ModelBox upper = box;
            upper.b[2 * axis] = p;
            upper.count = box.count - acc;
            box.b[2 * axis + 1] = p - 1;
            box.count = acc;
            shrink(upper);
            shrink(box);
            // The lower part keeps the slot and the upper goes to the end. This order decides
            // later ties and the order of the palette.
            boxes[size_t(chosen)] = box;
            boxes.push_back(upper);
        }
        Colours out;
        for (const ModelBox &x : boxes)
            out.push_back({(x.b[0] + x.b[1]) * 4, (x.b[2] + x.b[3]) * 4, (x.b[4] + x.b[5]) * 4});
        return out;
    }
};

}  // namespace

TEST(OptimizedPalette, MatchesTheStepByStepMedianCutOnRandomPictures) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 1 + int(rng() % 60), h = 1 + int(rng() % 30);
        Bytes image(size_t(3 * w * h));
        for (auto &v : image) {
            const unsigned r = rng();
            // Random, few coarse colours, one narrow range, mostly black.
            const unsigned kind = unsigned(trial) % 4;
            // The narrow range 120 to 143 covers cells 15 to 17 on each axis, so at most 27 boxes
            // exist and higher limits can't be reached.
            v = uint8_t(kind == 0 ? r : kind == 1 ? (r % 4) * 64 : kind == 2 ? 120 + r % 24 : r % 3 ? 0 : r >> 8);
        }
        const int maxColors = int(rng() % 280) - 10;
        const Result res = optimise(image, {w, h}, maxColors);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.colours, ModelCut().run(image, w, h, maxColors));
    }
}

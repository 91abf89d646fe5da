/*
 * Checks the resampler from its weight tables up to whole images. A table is built for a pair of
 * lengths, resampleRow applies it to one row in fixed point with 512 standing for 1, and emitRow
 * shifts the sums back to bytes. RowResampler adds the vertical direction: when reading it pulls
 * rows from a callback, and when writing it takes rows through putRow, pushes results to a
 * callback and needs finish to complete the target height.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/resampler.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace vek {
// Lives in vek so that argument-dependent lookup finds it when std::vector compares its elements;
// an operator in the unnamed namespace below would not be found from there.
bool operator==(const ResampleStep &a, const ResampleStep &b) {
    return a.first == b.first && a.firstWeight == b.firstWeight && a.second == b.second &&
           a.secondWeight == b.secondWeight;
}
// GoogleTest finds this by the same lookup and prints the four fields instead of raw bytes when a
// table differs.
void PrintTo(const ResampleStep &s, std::ostream *os) {
    *os << "{" << s.first << "," << s.firstWeight << "," << s.second << "," << s.secondWeight << "}";
}
}  // namespace vek

namespace {

std::vector<ResampleStep> steps(int32_t s, int32_t t) {
    // The count is the longer of the two lengths, or 0 when they are equal, in which case the
    // table stays empty.
    std::vector<ResampleStep> v(resampleStepCount(s, t));
    buildResampleSteps(s, t, v.data());
    return v;
}


// One plane resampled horizontally and emitted with the vertical-copy shift.
Bytes resamplePlane(const Bytes &in, int32_t t) {
    const int32_t s = int32_t(in.size());
    auto table = steps(s, t);
    // The axis only points at the table's storage, so the table has to outlive the resampleRow
    // call.
    ResampleAxis axis{resampleMode(s, t), s, t, table.data()};
    std::vector<int32_t> values(static_cast<size_t>(t));
    resampleRow(axis, in.data(), values.data());
    Bytes out(static_cast<size_t>(t));
    emitRow(values.data(), 9, out.data(), t);
    return out;
}

}  // namespace

TEST(ResampleTables, ModesByLength) {
    EXPECT_EQ(resampleMode(5, 5), RESAMPLE_COPY);
    EXPECT_EQ(resampleMode(2, 4), RESAMPLE_INTERPOLATE);
    EXPECT_EQ(resampleMode(4, 2), RESAMPLE_AVERAGE);
    EXPECT_EQ(resampleStepCount(5, 5), 0u);
    EXPECT_EQ(resampleStepCount(2, 7), 7u);
    EXPECT_EQ(resampleStepCount(7, 2), 7u);
}

TEST(ResampleTables, EnlargingTwoToFour) {
    // One step per target sample, its two weights adding up to 512. The share of sample 1 grows by
    // 128 a step, 512 / 4, but the last step goes straight to 512 so that the row ends exactly on
    // the last source sample.
    const std::vector<ResampleStep> expected = {{0, 512, 1, 0}, {0, 384, 1, 128}, {0, 256, 1, 256}, {0, 0, 1, 512}};
    EXPECT_EQ(steps(2, 4), expected);
}

TEST(ResampleTables, ReducingFourToTwo) {
    // When reducing there is one step per source sample, saying how much it adds to two
    // neighbouring targets. Each source sample gives 512 * 2 / 4 = 256, so both targets collect
    // 512. The last step names target 2, one past the end, with weight 0.
    const std::vector<ResampleStep> expected = {{0, 256, 1, 0}, {0, 256, 1, 0}, {0, 0, 1, 256}, {1, 256, 2, 0}};
    EXPECT_EQ(steps(4, 2), expected);
}

TEST(ResampleTables, ASourceOfOneSampleEndsOnItself) {
    auto t = steps(1, 3);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], (ResampleStep{0, 512, 1, 0}));
    EXPECT_EQ(t[1], (ResampleStep{0, 512, 1, 0}));
    // The last step names the last two source samples, which for a single sample are -1 and 0; the
    // whole weight lies on sample 0.
    EXPECT_EQ(t[2], (ResampleStep{-1, 0, 0, 512}));
}

TEST(ResampleRows, TextbookSamples) {
    struct Case {
        const char *name;
        Bytes in;
        int32_t t;
        Bytes out;
    };
    const Case cases[] = {
        // s0, (3 s0 + s1) / 4, (s0 + s1) / 2, s1 in integer arithmetic.
        {"two to four", {10, 251}, 4, {10, 70, 130, 251}},
        {"four to two", {10, 21, 200, 101}, 2, {15, 150}},
        {"one to five", {77}, 5, {77, 77, 77, 77, 77}},
        {"equal lengths copy", {0, 1, 128, 255}, 4, {0, 1, 128, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resamplePlane(c.in, c.t), c.out);
    }
}

TEST(ResampleRows, EmittingClampsAndTruncates) {
    // Shifting by 9 divides by 512 and drops the fraction: 511 gives 0, and 255 * 512 + 511 still
    // gives 255. The last value would be 300 and is held at 255.
    const int32_t values[] = {511, 512, 255 * 512 + 511, 300 * 512};
    uint8_t out[4];
    emitRow(values, 9, out, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 255);
}

namespace {

// A source of rows whose samples are the row index times 10, counting the rows taken.
struct CountingRows {
    int32_t width = 0, rows = 0, taken = 0;
    std::vector<int> order = {};
};

int countingSource(void *context, uint8_t *r, uint8_t *g, uint8_t *b) {
    auto &src = *static_cast<CountingRows *>(context);
    // Asking beyond the last row is an error, and taken stays as it was.
    if (src.taken >= src.rows) return IMAGE_ERROR;
    for (int32_t i = 0; i < src.width; ++i) r[i] = g[i] = b[i] = uint8_t(src.taken * 10);
    src.order.push_back(src.taken++);
    return 0;
}

}  // namespace

TEST(RowResampler, HeightOnlyReductionReadsEachRowOnceFromTheFirst) {
    CountingRows rows{10, 10};
    RowResampler r;
    ASSERT_EQ(r.setupReading({10, 10}, {10, 5}, countingSource, &rows), 0);
    EXPECT_EQ(rows.taken, 0);  // nothing is read ahead when averaging
    Bytes red(10), green(10), blue(10);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(r.nextRow(red.data(), green.data(), blue.data()), 0);
        // Target row i averages source rows 2i and 2i + 1; for i = 4 that is (80 + 90) / 2 = 85.
        EXPECT_EQ(red[0], (20 * i + 20 * i + 10) / 2) << i;
    }
    EXPECT_EQ(rows.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(r.nextRow(red.data(), green.data(), blue.data()), ROWFILE_END);
}

TEST(RowResampler, EnlargingReadsTwoRowsAheadAndRepeatsTheLast) {
    CountingRows rows{1, 1};
    RowResampler r;
    ASSERT_EQ(r.setupReading({1, 1}, {1, 4}, countingSource, &rows), 0);
    // Only one row exists to be read ahead, and its samples are 0 * 10 = 0, the value expected in
    // all four target rows.
    EXPECT_EQ(rows.taken, 1);
    uint8_t red, green, blue;
    for (int i = 0; i < 4; ++i) {
        r.nextRow(&red, &green, &blue);
        EXPECT_EQ(red, 0);
    }
}

namespace {

struct Collected {
    std::vector<Bytes> rows;
};

int collect(void *context, const uint8_t *r, const uint8_t *, const uint8_t *) {
    auto &c = *static_cast<Collected *>(context);
    // Keeps two red samples, so it fits only targets at least 2 wide, as in the test below.
    c.rows.emplace_back(r, r + 2);
    return 0;
}

}  // namespace

TEST(RowResampler, WritingEmitsTheFullTargetHeight) {
    struct Case {
        const char *name;
        int32_t sourceRows, targetRows, supplied;
    };
    const Case cases[] = {
        {"enlarging one row", 1, 3, 1}, {"enlarging", 3, 7, 3}, {"reducing", 7, 3, 7},
        {"copy", 4, 4, 4},              {"enlarging, short supply", 3, 7, 1}, {"reducing, short supply", 7, 3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Collected out;
        RowResampler r;
        ASSERT_EQ(r.setupWriting({2, c.sourceRows}, {2, c.targetRows}, collect, &out), 0);
        const uint8_t row[2] = {90, 90};
        // The short cases stop before sourceRows, which leaves finish to make up the missing
        // target rows.
        for (int i = 0; i < c.supplied; ++i) r.putRow(row, row, row);
        EXPECT_EQ(r.finish(), 0);
        ASSERT_EQ(int(out.rows.size()), c.targetRows);
        // A constant picture stays constant, up to the truncation of the weights.
        for (const auto &got : out.rows) EXPECT_NEAR(got[0], 90, 1);
        EXPECT_EQ(r.putRow(row, row, row), ROWFILE_END);
    }
}

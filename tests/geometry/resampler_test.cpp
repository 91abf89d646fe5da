/*
 * Checks the resampler at three depths: step tables, single rows, and RowResampler reading from or
 * writing to row callbacks. Small cases have expected values worked out by hand, while the larger
 * sweeps compare with a plain model in this file, fed the same pseudo-random picture. Weights are
 * 9-bit fractions where 512 means one, so a value weighted on one axis is shifted down by 9 and
 * one weighted on both by 18. Reading calls setupReading and then nextRow for each target row;
 * writing calls setupWriting, putRow for each source row, and then finish, which delivers the rows
 * still owed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/resampler.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace vek {
// Lives in namespace vek so that argument-dependent lookup finds it from inside the test library's
// vector comparison.
bool operator==(const ResampleStep &a, const ResampleStep &b) {
    return a.first == b.first && a.firstWeight == b.firstWeight && a.second == b.second &&
           a.secondWeight == b.secondWeight;
}
// The test library calls this hook to print a step when a comparison fails; without it the output
// would be raw bytes.
void PrintTo(const ResampleStep &s, std::ostream *os) {
    *os << "{" << s.first << "," << s.firstWeight << "," << s.second << "," << s.secondWeight << "}";
}
}  // namespace vek

namespace {

// The table has as many steps as the longer of the two lengths, and none when they are equal, so
// the vector must be sized before the build call fills it.
std::vector<ResampleStep> steps(int32_t s, int32_t t) {
    std::vector<ResampleStep> v(resampleStepCount(s, t));
    buildResampleSteps(s, t, v.data());
    return v;
}


// One plane resampled horizontally and emitted with the vertical-copy shift.
Bytes resamplePlane(const Bytes &in, int32_t t) {
    const int32_t s = int32_t(in.size());
    auto table = steps(s, t);
    // The axis points into the table, which therefore has to outlive the resampleRow call.
    ResampleAxis axis{resampleMode(s, t), s, t, table.data()};
    std::vector<int32_t> values(static_cast<size_t>(t));
    resampleRow(axis, in.data(), values.data());
    Bytes out(static_cast<size_t>(t));
    // With no vertical weighting the values carry a single factor of 512, which the shift by 9
    // removes.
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

// The source position advances by (2 - 1) / 4 = 0.25 for each target sample, giving second weights
// of 0, 128 and 256. The last step does not follow that rule: it is pinned to the last source
// sample with the full weight.
TEST(ResampleTables, EnlargingTwoToFour) {
    const std::vector<ResampleStep> expected = {{0, 512, 1, 0}, {0, 384, 1, 128}, {0, 256, 1, 256}, {0, 0, 1, 512}};
    EXPECT_EQ(steps(2, 4), expected);
}

// Here a step belongs to a source sample and its indices name target samples. Each source sample
// fills half a target. The third one finds target 0 already full, so its whole 256 goes to target
// 1. The last step names target 2, which does not exist, with weight 0.
TEST(ResampleTables, ReducingFourToTwo) {
    const std::vector<ResampleStep> expected = {{0, 256, 1, 0}, {0, 256, 1, 0}, {0, 0, 1, 256}, {1, 256, 2, 0}};
    EXPECT_EQ(steps(4, 2), expected);
}

// Indices 1 and -1 lie outside a source of one sample. Their weights are 0, so code that uses the
// table must test the weight before it reads the sample.
TEST(ResampleTables, ASourceOfOneSampleEndsOnItself) {
    auto t = steps(1, 3);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], (ResampleStep{0, 512, 1, 0}));
    EXPECT_EQ(t[1], (ResampleStep{0, 512, 1, 0}));
    EXPECT_EQ(t[2], (ResampleStep{-1, 0, 0, 512}));
}

TEST(ResampleRows, TextbookSamples) {
    struct Case {
        const char *name;
        Bytes in;
        int32_t t;
        Bytes out;
    };
    // Fractions are dropped. In the first case (10 * 384 + 251 * 128) / 512 is 70.25 and gives 70;
    // in the second (200 + 101) / 2 is 150.5 and gives 150.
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
    // The values lie just below one level, at one level, at the highest fraction of level 255, and
    // well past the byte range, where the result stays at 255 instead of wrapping to 44.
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
    // The field order matters, because the tests initialise width and rows by position and leave
    // the counters at zero.
    int32_t width = 0, rows = 0, taken = 0;
    std::vector<int> order = {};
};

int countingSource(void *context, uint8_t *r, uint8_t *g, uint8_t *b) {
    auto &src = *static_cast<CountingRows *>(context);
    // Asking for a row past the end fails without counting, so taken never exceeds rows.
    if (src.taken >= src.rows) return IMAGE_ERROR;
    for (int32_t i = 0; i < src.width; ++i) r[i] = g[i] = b[i] = uint8_t(src.taken * 10);
    src.order.push_back(src.taken++);
    return 0;
}

}  // namespace

TEST(RowResampler, HeightOnlyReductionReadsEachRowOnceFromTheFirst) {
    CountingRows rows{10, 10};
    RowResampler r;
    // Equal widths make the horizontal axis a copy, which leaves the vertical average as the one
    // thing under test.
    ASSERT_EQ(r.setupReading({10, 10}, {10, 5}, countingSource, &rows), 0);
    EXPECT_EQ(rows.taken, 0);  // nothing is read ahead when averaging
    Bytes red(10), green(10), blue(10);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(r.nextRow(red.data(), green.data(), blue.data()), 0);
        // Target row i is the mean of source rows 2i and 2i + 1, whose samples are 20i and 20i +
        // 10. Row 3, for instance, is (60 + 70) / 2 = 65.
        EXPECT_EQ(red[0], (20 * i + 20 * i + 10) / 2) << i;
    }
    EXPECT_EQ(rows.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A sixth request is answered with the end code, since the target has five rows.
    EXPECT_EQ(r.nextRow(red.data(), green.data(), blue.data()), ROWFILE_END);
}

TEST(RowResampler, EnlargingReadsTwoRowsAheadAndRepeatsTheLast) {
    CountingRows rows{1, 1};
    RowResampler r;
    ASSERT_EQ(r.setupReading({1, 1}, {1, 4}, countingSource, &rows), 0);
    // The row is taken during setup, before any target row is asked for, and setup succeeds
    // although the source has no second row to give.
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

// Keeps two samples of the red plane, so targets that reach this callback must be two samples
// wide. The samples are copied because the row is needed after the call returns.
int collect(void *context, const uint8_t *r, const uint8_t *, const uint8_t *) {
    auto &c = *static_cast<Collected *>(context);
    c.rows.emplace_back(r, r + 2);
    return 0;
}

}  // namespace

TEST(RowResampler, WritingEmitsTheFullTargetHeight) {
    struct Case {
        const char *name;
        int32_t sourceRows, targetRows, supplied;
    };
    // In the short supply cases fewer rows are put than setupWriting was told. The target must
    // still reach its full height, and near 90 throughout, so the missing part cannot be filled
    // with zeros.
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
        for (int i = 0; i < c.supplied; ++i) r.putRow(row, row, row);
        EXPECT_EQ(r.finish(), 0);
        ASSERT_EQ(int(out.rows.size()), c.targetRows);
        // A constant picture stays constant, up to the truncation of the weights.
        for (const auto &got : out.rows) EXPECT_NEAR(got[0], 90, 1);
        // Once finish has run the target is complete, and a further row is turned away with the
        // end code.
        EXPECT_EQ(r.putRow(row, row, row), ROWFILE_END);
    }
}

// ---- A plain model of the resampler, step by step and without shortcuts, compared with the real
// one on many sizes.

namespace model {

// The indices change meaning with the direction: when enlarging, a step belongs to a target sample
// and names two source samples; when reducing, it belongs to a source sample and names two target
// samples.
struct Step {
    int32_t first, firstWeight, second, secondWeight;
};

// Adding a half and truncating rounds to the nearest for values that are not negative, and the
// weights passed here are not.
int32_t rounded(double v) { return int32_t(v + 0.5); }

std::vector<Step> table(int32_t s, int32_t t) {
    std::vector<Step> steps;
    if (t < s) {
        // The share of a target sample that one source sample fills; a holds how much of target n
        // is filled so far.
        const double c = double(t) / double(s);
        double a = 0;
        int32_t n = 0;
        for (int32_t i = 0; i < s; ++i) {
            const double e = a + c;
            // The comparison is strict, so a source sample that fills the target exactly stays
            // whole. Otherwise the part past 1 goes to the next target. For 3 to 2 the second
            // sample reaches 1.333 and is split into 171 and 171.
            if (e > 1) {
                steps.push_back({n, rounded((c - (e - 1)) * 512), n + 1, rounded((e - 1) * 512)});
                a = e - 1;
                n = n + 1;
            } else {
                steps.push_back({n, rounded(c * 512), n + 1, 0});
                a = e;
            }
        }
    } else if (t > s) {
        const double c = double(s - 1) / double(t);
        double p = 0;
        for (int32_t j = 0; j <= t - 2; ++j) {
            const int32_t k = int32_t(p);
            // The fraction is truncated here, whereas the reducing branch rounds. The first weight
            // is the complement, so the pair sums to 512.
            const int32_t f = int32_t((p - k) * 512);
            steps.push_back({k, 512 - f, k + 1, f});
            // The position is built by repeated addition. Computing j * c could round differently
            // and shift a weight by one, and the tables are compared for exact equality.
            p = p + c;
        }
        // The running position would stop short of the end, at 0.75 for 2 to 4, so the last target
        // sample is set to the last source sample outright.
        steps.push_back({s - 2, 0, s - 1, 512});
    }
    return steps;
}

using Values = std::vector<int32_t>;

// A reduction whose 9-bit weights are exact; any other reduction takes the exact area mean.
bool wide(int32_t s, int32_t t) { return t < s && (int64_t(512) * t) % s != 0; }

// The overlap of source sample i (length t) with target sample j (length s).
int64_t overlap(int32_t i, int32_t j, int32_t s, int32_t t) {
    // Scaling both axes by the other length keeps the borders whole. For 3 to 2, source sample 1
    // spans [2, 4) and target sample 0 spans [0, 3), an overlap of 1. The overlaps of one target
    // sample add up to s.
    const int64_t lo = std::max(int64_t(i) * t, int64_t(j) * s), hi = std::min(int64_t(i + 1) * t, int64_t(j + 1) * s);
    return std::max<int64_t>(hi - lo, 0);
}

// One plane of s samples into t values.
Values across(const uint8_t *row, int32_t s, int32_t t, const std::vector<Step> &st) {
    Values out(size_t(t), 0);
    if (wide(s, t)) {
        // The area mean in the 9-bit scale, rounded to the nearest.
        for (int32_t j = 0; j < t; ++j) {
            int64_t sum = 0;
            for (int32_t i = 0; i < s; ++i) sum += row[i] * overlap(i, j, s, t);
            out[j] = int32_t((sum * 512 + s / 2) / s);
        }
    } else if (s == t) {
        for (int32_t j = 0; j < t; ++j) out[j] = row[j] * 512;
    } else if (t > s) {
        for (int32_t j = 0; j < t; ++j) {
            int32_t v = 0;
            // A zero weight may come with an index outside the row, as for a source of one sample,
            // so the sample is read only when it counts.
            if (st[j].firstWeight != 0) v += row[st[j].first] * st[j].firstWeight;
            if (st[j].secondWeight != 0) v += row[st[j].second] * st[j].secondWeight;
            out[j] = v;
        }
    } else {
        size_t n = 0;
        for (int32_t i = 0; i < s; ++i) {
            out.at(n) += row[i] * st[i].firstWeight;
            // A change of first in the next step means this sample completes target n. The
            // remainder is assigned to the next target as its starting value. The last sample has
            // no next step to look at, and its remainder is dropped.
            if (i != s - 1 && st[i + 1].first != st[i].first) out.at(++n) = row[i] * st[i].secondWeight;
        }
    }
    return out;
}

// A row-planar row of width s into 3 x t values, the planes one after the other.
Values acrossRow(const uint8_t *row, int32_t s, int32_t t, const std::vector<Step> &st) {
    Values out;
    for (int p = 0; p < 3; ++p) {
        Values plane = across(row + size_t(p) * size_t(s), s, t, st);
        out.insert(out.end(), plane.begin(), plane.end());
    }
    return out;
}

void emit(Bytes &out, const Values &v, int shift) {
    // Just the upper end is clamped, as sums of samples with these weights are not negative.
    for (int32_t x : v) out.push_back(uint8_t(std::min(x >> shift, 255)));
}

Values weighted(int32_t w, const Values &v) {
    Values out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = w * v[i];
    return out;
}

// A vertical area mean: every target row from the source rows it overlaps, in 64 bits, floored
// into the 18-bit scale.
Bytes areaRows(const Bytes &image, ImageSize from, ImageSize to, const std::vector<Step> &h) {
    Bytes out;
    const size_t rowBytes = 3 * size_t(from.x);
    for (int32_t j = 0; j < to.y; ++j) {
        std::vector<int64_t> sum(3 * size_t(to.x), 0);
        for (int32_t r = 0; r < from.y; ++r) {
            const int64_t o = overlap(r, j, from.y, to.y);
            if (o == 0) continue;
            // The source row is resampled afresh for each target row it touches, which is slow but
            // keeps no state between rows.
            const Values row = acrossRow(image.data() + size_t(r) * rowBytes, from.x, to.x, h);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += row[i] * o;
        }
        Values v(sum.size());
        // The overlaps sum to from.y, so the result is at most 255 * 512 * 512 = 66846720, which
        // fits 32 bits once the division is done.
        for (size_t i = 0; i < sum.size(); ++i) v[i] = int32_t(sum[i] * 512 / from.y);
        emit(out, v, 18);
    }
    return out;
}

// Target rows pulled from the source image.
Bytes pull(const Bytes &image, ImageSize from, ImageSize to) {
    const auto h = table(from.x, to.x), v = table(from.y, to.y);
    if (wide(from.y, to.y)) return areaRows(image, from, to, h);
    const size_t rowBytes = 3 * size_t(from.x);
    // Holds the last row fetched. Once the source is used up, fetch leaves it alone and so repeats
    // that row.
    Bytes bytes(rowBytes, 0);
    int32_t next = 0;
    auto fetch = [&] {
        if (next < from.y) {
            std::copy_n(image.begin() + ptrdiff_t(size_t(next) * rowBytes), rowBytes, bytes.begin());
            ++next;
        }
        return acrossRow(bytes.data(), from.x, to.x, h);
    };
    const size_t n = 3 * size_t(to.x);
    Values work(n), upper(n, 0), lower(n, 0);
    int32_t k = 0;
    // Enlarging blends two neighbouring rows, so both are loaded before the first target row. A
    // source of one row supplies the same row twice.
    if (to.y > from.y) {
        upper = fetch();
        lower = fetch();
    }
    Bytes out;
    for (int32_t row = 0; row < to.y; ++row) {
        if (to.y == from.y) {
            emit(out, fetch(), 9);
        } else if (to.y > from.y) {
            for (size_t i = 0; i < n; ++i) work[i] = v[k].firstWeight * upper[i] + v[k].secondWeight * lower[i];
            // The position moves by less than one source row per step, so first changes by one at
            // most, and sliding the pair down by one row is enough. The test of k + 1 comes first
            // to keep the lookup inside the table.
            if (k + 1 != to.y && v[k + 1].first != v[k].first) {
                std::swap(upper, lower);
                lower = fetch();
            }
            k = k + 1;
            emit(out, work, 18);
        } else {
            bool emitted = false;
            while (k < from.y) {
                work = fetch();
                for (size_t i = 0; i < n; ++i) upper[i] += v[k].firstWeight * work[i];
                // This source row completes the target row, either because the next step names
                // another target or because it is the last one.
                if (k == from.y - 1 || v[k + 1].first != v[k].first) {
                    lower = weighted(v[k].secondWeight, work);
                    emit(out, upper, 18);
                    // The part of this row that belongs to the next target row becomes its
                    // starting sum, so the accumulator is not cleared.
                    std::swap(upper, lower);
                    k = k + 1;
                    emitted = true;
                    break;
                }
                k = k + 1;
            }
            // With no source rows left to read, a target row still owed gets the remainder carried
            // over.
            if (!emitted) emit(out, upper, 18);
        }
    }
    return out;
}

// File rows made while the source rows are pushed in one by one; the file takes no row beyond
// its height.
Bytes push(const Bytes &image, ImageSize from, ImageSize to) {
    const auto h = table(from.x, to.x), v = table(from.y, to.y);
    if (wide(from.y, to.y)) return areaRows(image, from, to, h);
    const size_t n = 3 * size_t(to.x);
    Values work(n), upper(n, 0), lower(n, 0);
    int32_t k = 0, fileRows = 0;
    bool seen = false;
    Bytes out;
    auto toFile = [&](const Values &values, int shift) {
        if (fileRows < to.y) {
            emit(out, values, shift);
            ++fileRows;
        }
    };
    for (int32_t r = 0; r < from.y; ++r) {
        Values row = acrossRow(image.data() + size_t(r) * 3 * size_t(from.x), from.x, to.x, h);
        if (to.y == from.y) {
            toFile(row, 9);
            k = k + 1;
        } else if (to.y > from.y) {
            // The first row has no neighbour to blend with yet, so it is held until the second
            // arrives.
            if (!seen) {
                upper = row;
                seen = true;
                continue;
            }
            lower = row;
            // Emits the run of target rows that lie between the two held rows. For 3 to 7 the
            // first indices are 0, 0, 0, 0, 1, 1, 1, so the second source row releases four target
            // rows and the third releases three.
            for (;;) {
                for (size_t i = 0; i < n; ++i) work[i] = v[k].firstWeight * upper[i] + v[k].secondWeight * lower[i];
                toFile(work, 18);
                k = k + 1;
                // Testing for the end of the table first keeps v[k] within it.
                if (k == to.y || v[k].first != v[k - 1].first) break;
            }
            std::swap(upper, lower);
        } else {
            work = row;
            for (size_t i = 0; i < n; ++i) upper[i] += v[k].firstWeight * work[i];
            if (k == from.y - 1 || v[k + 1].first != v[k].first) {
                lower = weighted(v[k].secondWeight, work);
                toFile(upper, 18);
                // As in pull, the remainder in lower becomes the sum that the next target row
                // builds on.
                std::swap(upper, lower);
            }
            k = k + 1;
        }
    }
    return out;
}

}  // namespace model

namespace {

// A read cursor over an image it does not own; the image must outlive it.
struct Picture {
    const Bytes *image;
    size_t rowBytes;
    int32_t rows, next;
};

int pictureRows(void *context, uint8_t *r, uint8_t *g, uint8_t *b) {
    auto &p = *static_cast<Picture *>(context);
    if (p.next >= p.rows) return IMAGE_ERROR;
    const uint8_t *row = p.image->data() + size_t(p.next++) * p.rowBytes;
    // A row holds its three planes one after the other, so one plane is a third of it.
    const size_t w = p.rowBytes / 3;
    std::copy_n(row, w, r);
    std::copy_n(row + w, w, g);
    std::copy_n(row + 2 * w, w, b);
    return 0;
}

struct Sink {
    Bytes out;
    // The callback receives bare pointers, so the row width has to be known here.
    int32_t width;
};

int sinkRows(void *context, const uint8_t *r, const uint8_t *g, const uint8_t *b) {
    auto &s = *static_cast<Sink *>(context);
    s.out.insert(s.out.end(), r, r + s.width);
    s.out.insert(s.out.end(), g, g + s.width);
    s.out.insert(s.out.end(), b, b + s.width);
    return 0;
}

Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    // The added 1 gives seed 0 a state other than zero, which the xorshift steps below could never
    // leave. Equal seeds give equal bytes, so a failing case can be repeated.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &v : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        // Plenty of the extremes, which the clamp and the weights' sums meet.
        const uint32_t k = x % 8;
        v = k == 0 ? 0 : k == 1 ? 255 : uint8_t(x >> 8);
    }
    return b;
}

Bytes pulled(const Bytes &image, ImageSize from, ImageSize to) {
    Picture src{&image, 3 * size_t(from.x), from.y, 0};
    RowResampler r;
    EXPECT_EQ(r.setupReading(from, to, pictureRows, &src), 0);
    Bytes out(3 * size_t(to.x) * size_t(to.y));
    for (int32_t y = 0; y < to.y; ++y) {
        uint8_t *row = out.data() + size_t(y) * 3 * size_t(to.x);
        // The three planes are written straight into their places in the output, in the layout the
        // model uses.
        r.nextRow(row, row + to.x, row + 2 * size_t(to.x));
    }
    return out;
}

Bytes pushed(const Bytes &image, ImageSize from, ImageSize to) {
    Sink sink{{}, to.x};
    RowResampler r;
    EXPECT_EQ(r.setupWriting(from, to, sinkRows, &sink), 0);
    for (int32_t y = 0; y < from.y; ++y) {
        const uint8_t *row = image.data() + size_t(y) * 3 * size_t(from.x);
        r.putRow(row, row + from.x, row + 2 * size_t(from.x));
    }
    // Rows may still be pending after the last putRow, so the sink is complete only after this
    // call.
    EXPECT_EQ(r.finish(), 0);
    return sink.out;
}

void compareWithModel(ImageSize from, ImageSize to, uint32_t seed) {
    SCOPED_TRACE(std::to_string(from.x) + "x" + std::to_string(from.y) + " -> " + std::to_string(to.x) + "x" +
                 std::to_string(to.y));
    const Bytes image = noise(3 * size_t(from.x) * size_t(from.y), seed);
    const Bytes read = model::pull(image, from, to);
    ASSERT_EQ(pulled(image, from, to), read);
    // A write delivers the same rows as a read; a source of one row that is enlarged emits
    // nothing until the end, when the row is repeated.
    const Bytes written = model::push(image, from, to);
    if (from.y == 1 && to.y > 1) {
        // Only the finish call in pushed produces these rows, and the model's push has no such
        // step, so the read result serves as the expectation.
        EXPECT_TRUE(written.empty());
        ASSERT_EQ(pushed(image, from, to), read);
    } else {
        ASSERT_EQ(written, read);
        ASSERT_EQ(pushed(image, from, to), written);
    }
}

}  // namespace

TEST(ResampleModel, TablesForEveryPairOfLengths) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // All 14400 pairs up to 120 are covered, including equal lengths with their empty tables. The
    // longer pairs below add near-equal lengths and extreme ratios, where accumulated
    // floating-point error has more steps to grow.
    for (int32_t s = 1; s <= 120; ++s)
        for (int32_t t = 1; t <= 120; ++t) pairs.push_back({s, t});
    for (auto p : {std::pair{10000, 3}, {3, 10000}, {4096, 4095}, {4095, 4096}, {1000, 999}, {999, 1000},
                   {2, 5000}, {5000, 2}, {1, 3000}, {3001, 1}, {7919, 6007}, {6007, 7919}})
        pairs.push_back(p);
    for (auto [s, t] : pairs) {
        const auto expected = model::table(s, t);
        auto got = steps(s, t);
        ASSERT_EQ(got.size(), expected.size()) << s << " -> " << t;
        for (size_t i = 0; i < got.size(); ++i) {
            const ResampleStep e{expected[i].first, expected[i].firstWeight, expected[i].second,
                                 expected[i].secondWeight};
            ASSERT_EQ(got[i], e) << s << " -> " << t << " step " << i;
        }
    }
}

TEST(ResampleModel, ImagesOfManySizes) {
    // The eight lengths on four axes give 4096 pictures, pairing copying, enlarging and reducing
    // across with each of them down. They include both kinds of reduction: 4 to 2 has exact
    // weights, 3 to 2 does not.
    const int32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 13};
    uint32_t seed = 1;
    for (int32_t sx : lengths)
        for (int32_t tx : lengths)
            for (int32_t sy : lengths)
                for (int32_t ty : lengths) compareWithModel({sx, sy}, {tx, ty}, seed++);
    const std::pair<ImageSize, ImageSize> larger[] = {
        {{100, 37}, {37, 100}}, {{37, 100}, {100, 37}}, {{64, 64}, {1, 200}}, {{200, 1}, {3, 64}},
        {{97, 89}, {96, 90}},   {{1000, 2}, {999, 3}},  {{3, 1000}, {2, 999}}, {{2, 3}, {500, 700}},
    };
    for (const auto &[from, to] : larger) compareWithModel(from, to, seed++);
}

TEST(RowResampler, TargetWidthsBeyondAThirdOfTheCounterRangeAreRefused) {
    // 3 x width accumulator values would not fit the 32-bit counters.
    CountingRows rows{1, 1};
    RowResampler r;
    // 0x7FFFFFFF / 3 is 715827882, and three times that still fits; one more makes 2147483649,
    // which does not. Setup has to refuse before it allocates or calls the source.
    EXPECT_EQ(r.setupReading({1, 1}, {0x7FFFFFFF / 3 + 1, 1}, countingSource, &rows), IMAGE_ERR_NO_MEMORY);
    Collected out;
    RowResampler w;
    EXPECT_EQ(w.setupWriting({1, 1}, {0x7FFFFFFF / 3 + 1, 2}, collect, &out), IMAGE_ERR_NO_MEMORY);
}

TEST(RowResampler, WritingAnImageWithoutRowsFillsTheTargetWithZeros) {
    Collected out;
    RowResampler r;
    ASSERT_EQ(r.setupWriting({2, 0}, {2, 3}, collect, &out), 0);
    const uint8_t row[2] = {90, 90};
    // A source height of 0 means the first row offered is already one too many. The three target
    // rows come from finish.
    EXPECT_EQ(r.putRow(row, row, row), ROWFILE_END);
    EXPECT_EQ(r.finish(), 0);
    EXPECT_EQ(out.rows, std::vector<Bytes>(3, Bytes(2, 0)));
}

// Reductions whose 9-bit weights round (1300 -> 1 rounds them to 0; beyond 340 -> 1 they round
// up) average with exact overlaps: every ratio gives the area mean within one level, reading and
// writing, on either axis.
TEST(RowResampler, EveryReductionRatioGivesTheTrueMeanWithinOneLevel) {
    // None of these ratios has exact 9-bit weights. For 341 to 1 the weight 1.501 would round to
    // 2, and the sum of 682 in place of 512 would brighten the result by a third.
    const std::pair<int32_t, int32_t> ratios[] = {{1300, 1}, {1000, 1}, {341, 1}, {700, 1}, {100000, 3},
                                                  {4097, 2}, {3, 2},    {13, 1},  {999, 37}, {65536, 1}};
    uint32_t seed = 11;
    for (auto [s, t] : ratios)
        for (bool vertical : {false, true})
            for (bool white : {true, false}) {
                SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t) + (vertical ? " rows" : " columns") +
                             (white ? ", white" : ", noise"));
                // The other axis has length 1 on both sides and is copied, so just one axis is
                // averaged at a time.
                const ImageSize from = vertical ? ImageSize{1, s} : ImageSize{s, 1};
                const ImageSize to = vertical ? ImageSize{1, t} : ImageSize{t, 1};
                const Bytes image = white ? Bytes(3 * size_t(s), 255) : noise(3 * size_t(s), seed++);
                // Pixel k of the line: source sample k of plane p sits at p * s + k (one row) or at
                // row k (one column).
                auto sample = [&](int p, int32_t k) { return int(image[vertical ? 3 * size_t(k) + p : size_t(p) * s + k]); };
                for (const Bytes &got : {pulled(image, from, to), pushed(image, from, to)}) {
                    ASSERT_EQ(got.size(), 3 * size_t(t));
                    for (int p = 0; p < 3; ++p)
                        for (int32_t j = 0; j < t; ++j) {
                            // Target sample j covers source samples [j s / t, (j + 1) s / t).
                            double sum = 0;
                            for (int32_t k = 0; k < s; ++k) sum += sample(p, k) * double(model::overlap(k, j, s, t));
                            const double mean = sum / s;
                            const int out = got[vertical ? 3 * size_t(j) + p : size_t(p) * t + j];
                            if (white) {
                                // White must stay exactly 255: weights falling even slightly short
                                // of one would truncate to 254, which the tolerance below would
                                // let through.
                                ASSERT_EQ(out, 255) << "sample " << j;
                            }
                            // One level allows for truncation to a byte, and the extra 1/256 for
                            // rounding in the scaled sums.
                            ASSERT_NEAR(out, mean, 1.0 + 1.0 / 256) << "plane " << p << " sample " << j;
                        }
                }
            }
}

TEST(ResampleTables, AreaStepsCarryTheExactOverlaps) {
    // 3 -> 2: source samples of length 2, target samples of length 3.
    const std::vector<ResampleStep> expected = {{0, 2, 1, 0}, {0, 1, 1, 1}, {1, 2, 2, 0}};
    std::vector<ResampleStep> got(3);
    buildAreaSteps(3, 2, got.data());
    EXPECT_EQ(got, expected);
    // A reduction is exact when 512 * t divides evenly by s: 1536 to 3 gives a weight of 1, while
    // 1024 to 1 would need a half and 3 to 2 needs 341.33. Enlarging 2 to 4 is not an average at
    // all.
    EXPECT_TRUE(exactAverage(4, 2));
    EXPECT_TRUE(exactAverage(512, 1));
    EXPECT_TRUE(exactAverage(1536, 3));
    EXPECT_FALSE(exactAverage(1024, 1));
    EXPECT_FALSE(exactAverage(3, 2));
    EXPECT_FALSE(exactAverage(2, 4));
}

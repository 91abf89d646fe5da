/*
 * Checks the row coders and converters of 8-bit and 1-bit images: byte packing, bitmap run
 * lengths, cursors that walk coded rows, bit field packing, grey conversion and dithering. Small
 * helpers wrap the exported encode and decode calls in vectors, and tests compare their output
 * with worked codes, with a byte-at-a-time coder or with the row that went in. Several tests place
 * input or output in a heap block of the exact size, so that a memory checker can notice one byte
 * too many. Absent rows, cut-off items and failing allocations are tried beside the ordinary
 * cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>

#include "color/rows.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

using Runs = std::vector<uint16_t>;

// The coder may use two bytes for one input byte, so the buffer allows for twice the input; the
// extra byte keeps it from being empty. The returned length and the stored one are expected to
// agree, and the vector is cut to the stored one.
Bytes pack(const Bytes &in) {
    Bytes out(2 * in.size() + 1);
    int length = -1;
    int result = vekImage_packByteBuffer(out.data(), &length, in.data(), int(in.size()));
    EXPECT_EQ(result, length);
    out.resize(size_t(length));
    return out;
}

// The exported decoder gets no coded length and stops after count output bytes, so coded must hold
// enough items for the row.
Bytes unpack(const Bytes &coded, size_t count) {
    Bytes out(count);
    vekImage_unpackByteBuffer(out.data(), coded.data(), int(count));
    return out;
}

// The coder as a byte-at-a-time state machine: v pending, n = 0 nothing, -1 one pending byte,
// <= -2 a repeat of -n copies, >= 1 that many literals placed after the open control byte.
Bytes packByStateMachine(const Bytes &in) {
    Bytes out;
    int n = 0;
    unsigned char v = 0;
    size_t control = 0;
    for (unsigned char b : in) {
        if (n == 0) {
            v = b;
            n = -1;
        } else if (n < 0 && b == v) {
            // 128 copies are the longest repeat, since -128 is the lowest value of a signed
            // control byte. Back at n = 0, the next byte starts a new item even if it has the same
            // value: 129 equal bytes become 0x80 A, 0xFF A.
            if (--n == -128) {
                out.push_back(0x80);
                out.push_back(v);
                n = 0;
            }
        } else if (n == -1) {
            // The literal's length isn't known yet, so a 0 holds its place. control is an index
            // because push_back may move the bytes. v goes into the literal while b waits, as b
            // may yet turn out to start a repeat.
            control = out.size();
            out.push_back(0);
            out.push_back(v);
            n = 1;
            v = b;
        } else if (n <= -2) {
            out.push_back(uint8_t(n));
            out.push_back(v);
            v = b;
            n = -1;
        } else if (b == v) {
            // The waiting byte equals b, so the literal closes without it and both start a repeat:
            // A B B gives 1 A, then 0xFE B.
            out[control] = uint8_t(n);
            n = -2;
        } else {
            out.push_back(v);
            // A literal holds 127 bytes at most. When it is full, b waits as a single byte with no
            // literal open, which is why 128 distinct bytes end in 0xFF and the last byte.
            if (n + 1 == 127) {
                out[control] = 127;
                n = -1;
            } else {
                ++n;
            }
            v = b;
        }
    }
    // The waiting byte belongs to the open literal, hence n + 1. n is at most 126 here, so the
    // control byte stays within 127. A lone waiting byte leaves as a repeat of one, 0xFF.
    if (n >= 1) {
        out.push_back(v);
        out[control] = uint8_t(n + 1);
    } else if (n <= -1) {
        out.push_back(uint8_t(n));
        out.push_back(v);
    }
    return out;
}

Bytes distinct(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i);
    return b;
}

Bytes randomBytes(std::mt19937 &rng, size_t n, int alphabet) {
    Bytes b(n);
    for (auto &v : b) v = uint8_t(rng() % unsigned(alphabet));
    return b;
}

// The encoder reports bytes, not runs, so the result is halved. The buffer is sized by
// maxBitmapRuns before the call, as the encoder is given no capacity.
Runs encodeRow(const Bytes &row, int x) {
    Runs runs(vek::maxBitmapRuns(x));
    int length = -1;
    int bytes = vekImage_runLengthEncodeBitMapRow(runs.data(), &length, row.data(), x);
    EXPECT_EQ(bytes, length);
    runs.resize(size_t(bytes / 2));
    return runs;
}

}  // namespace

TEST(PackByteRows, EncodesTheTextbookCases) {
    const unsigned char A = 10, B = 20, C = 30;
    struct Case {
        const char *name;
        Bytes in, coded;
    };
    Bytes literal127 = {127};
    for (int i = 0; i < 127; ++i) literal127.push_back(uint8_t(i));
    literal127.push_back(0xFF);
    literal127.push_back(127);
    // Control bytes up to 127 announce that many literals; 0x80 to 0xFF are negative and announce
    // 128 down to 1 copies, so 0xFE is two. 300 equal bytes split into 128 + 128 + 44, with -44 as
    // the last control byte.
    const Case cases[] = {
        {"three distinct", {A, B, C}, {3, A, B, C}},
        {"pair then single", {A, A, B}, {0xFE, A, 0xFF, B}},
        {"single then pair", {A, B, B}, {1, A, 0xFE, B}},
        {"one byte", {A}, {0xFF, A}},
        {"nothing", {}, {}},
        {"300 equal", Bytes(300, C), {0x80, C, 0x80, C, uint8_t(-44), C}},
        {"128 distinct", distinct(128), literal127},
        {"129 equal", Bytes(129, A), {0x80, A, 0xFF, A}},
        {"129 equal then another", [&] { Bytes b(129, A); b.push_back(B); return b; }(), {0x80, A, 2, A, B}},
        {"literal stops before a pair", {A, B, C, C, A}, {2, A, B, 0xFE, C, 0xFF, A}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pack(c.in), c.coded);
        EXPECT_EQ(unpack(c.coded, c.in.size()), c.in);
    }
}

TEST(PackByteRows, MatchTheByteAtATimeCoderAndRoundTrip) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 400; ++trial) {
        const size_t n = 1 + rng() % 700;
        const Bytes in = randomBytes(rng, n, trial % 3 == 0 ? 2 : trial % 3 == 1 ? 5 : 256);
        const Bytes coded = pack(in);
        ASSERT_EQ(coded, packByStateMachine(in)) << "trial " << trial;
        ASSERT_LE(coded.size(), 2 * n);
        ASSERT_EQ(unpack(coded, n), in);
        ASSERT_EQ(vek::packByteRowLength(coded.data(), n, coded.size()), coded.size());
    }
}

TEST(PackByteRows, DecoderCutsItemsSkipsEmptyOnesAndReadsAbsentRowsAsZeros) {
    // A literal of 3 and a repeat of 5 cut at 6 bytes; empty items in between are skipped.
    const Bytes coded = {0, 3, 1, 2, 3, 0, 0xFB, 9};
    EXPECT_EQ(unpack(coded, 6), (Bytes{1, 2, 3, 9, 9, 9}));
    EXPECT_EQ(unpack(coded, 2), (Bytes{1, 2}));
    Bytes out(5, 0xAA);
    vekImage_unpackByteBuffer(out.data(), nullptr, 5);
    EXPECT_EQ(out, Bytes(5, 0));
}

TEST(PackByteRows, GarbageNeverWritesOrReadsOutsideItsBuffers) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t count = 1 + rng() % 300;
        Bytes garbage = randomBytes(rng, rng() % 400, 256);
        // Bounded: exactly the garbage, the output exactly count bytes.
        auto out = std::make_unique<unsigned char[]>(count);
        auto in = std::make_unique<unsigned char[]>(garbage.size() + 1);
        std::copy(garbage.begin(), garbage.end(), in.get());
        size_t used = vek::packByteDecode(out.get(), count, in.get(), garbage.size());
        ASSERT_LE(used, garbage.size());
        (void)vek::packByteRowLength(in.get(), count, garbage.size());
        // Unbounded (the exported form): the garbage, then repeat items that surely end the row.
        Bytes tail = garbage;
        // The exported decoder has no input bound, so the tail must end the row wherever the
        // garbage leaves off. Neither tail byte is 0, so either one read as a control byte starts
        // an item with output: 0x80 gives 128 copies and 0x55 gives 85 literals.
        for (size_t i = 0; i < count; ++i) tail.insert(tail.end(), {0x80, 0x55});
        vekImage_unpackByteBuffer(out.get(), tail.data(), int(count));
    }
}

TEST(PackByteCursor, WalksEveryPositionOfARowWithoutReadingPastIt) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 60; ++trial) {
        const int x = 1 + int(rng() % 400);
        const Bytes row = randomBytes(rng, size_t(x), trial % 2 ? 3 : 256);
        const Bytes coded = pack(row);
        // An exact-size block, as in a pack-byte image, so reading its end would be caught.
        auto block = std::make_unique<unsigned char[]>(coded.size());
        std::copy(coded.begin(), coded.end(), block.get());
        for (int start = 0; start < x; start += 1 + int(rng() % 17)) {
            vek::PackByteCursor k = vek::packByteCursor(block.get(), x);
            int count = 0;
            vek::packByteAdvance(k, &count, start);
            // The count is signed like a control byte: positive for literals left in the item,
            // negative for copies left. It is cut to the pixels left in the row and isn't 0 before
            // the row's end.
            ASSERT_EQ(count, k.c);
            ASSERT_NE(count, 0);
            ASSERT_LE(std::abs(count), x - start);
            // Step one pixel at a time to the end.
            for (int j = start; j < x; ++j) {
                ASSERT_EQ(k.value(), row[size_t(j)]) << "trial " << trial << " pixel " << j;
                vek::packByteAdvance(k, nullptr, 1);
            }
            EXPECT_EQ(k.c, 0);
            EXPECT_EQ(k.left, 0);
        }
    }
}

TEST(PackByteCursor, FollowsTheItemCounts) {
    const unsigned char A = 5, B = 6, C = 7;
    const Bytes coded = {2, A, B, 0xFD, C};  // A B C C C
    // 0xFD is -3. The counts go 2, 1, -3, then -1 after two of the three copies, and a step of 10
    // beyond the last pixel ends at 0 instead of reading another item.
    vek::PackByteCursor k = vek::packByteCursor(coded.data(), 5);
    EXPECT_EQ(k.c, 2);
    EXPECT_EQ(vek::packByteAdvance(k, nullptr, 1), 1);
    EXPECT_EQ(k.value(), B);
    EXPECT_EQ(vek::packByteAdvance(k, nullptr, 1), -3);
    EXPECT_EQ(k.value(), C);
    EXPECT_EQ(vek::packByteAdvance(k, nullptr, 2), -1);
    EXPECT_EQ(vek::packByteAdvance(k, nullptr, 10), 0);  // stops at the row's end

    // A null row acts as one repeat of zeros over the full width, so its count goes past the -128
    // of a real item.
    vek::PackByteCursor absent = vek::packByteCursor(nullptr, 300);
    EXPECT_EQ(absent.c, -300);
    EXPECT_EQ(absent.value(), 0);
    EXPECT_EQ(vek::packByteAdvance(absent, nullptr, 299), -1);
    EXPECT_EQ(absent.value(), 0);
}

TEST(RunLengthCursor, WalksEveryPositionOfARowWithoutReadingPastItsLastRun) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 60; ++trial) {
        const int x = 1 + int(rng() % 300);
        Bytes row = randomBytes(rng, (size_t(x) + 7) / 8, 256);
        if (trial % 3 == 0) std::fill(row.begin(), row.begin() + ptrdiff_t(row.size() / 2), 0xFF);
        Runs runs = encodeRow(row, x);
        // Only the runs that reach pixel x - 1, in a block of their size: a read of the padding's
        // run after the last pixel would be caught.
        runs.resize(*vek::runLengthRowRuns(runs.data(), x, runs.size()));
        auto block = std::make_unique<uint16_t[]>(runs.size());
        std::copy(runs.begin(), runs.end(), block.get());
        for (int start = 0; start < x; start += 1 + int(rng() % 13)) {
            vek::RunLengthCursor k = vek::runLengthCursor(block.get(), x);
            vek::runLengthAdvance(k, start);
            for (int j = start; j < x; ++j) {
                const int bit = (row[size_t(j) / 8] >> (7 - j % 8)) & 1;
                ASSERT_EQ(k.value(), bit) << "trial " << trial << " pixel " << j;
                ASSERT_EQ(k.left, x - j);
                vek::runLengthStep(k);
            }
            EXPECT_EQ(k.left, 0);
        }
    }
}

TEST(RunLengthCursor, SkipsEmptyRunsAndReadsAbsentRowsAsZeros) {
    // 1 1 then, across an empty run, 1 again; 0 0.
    const Runs runs = {0, 2, 0, 1, 2};
    vek::RunLengthCursor k = vek::runLengthCursor(runs.data(), 5);
    std::vector<int> seen;
    for (int j = 0; j < 5; ++j, vek::runLengthStep(k)) seen.push_back(k.value());
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 0, 0}));
    vek::RunLengthCursor absent = vek::runLengthCursor(nullptr, 70000);
    vek::runLengthAdvance(absent, 69999);
    EXPECT_EQ(absent.value(), 0);
    EXPECT_EQ(absent.left, 1);
}

TEST(PackByteImages, MapImagePacksRowByRowAndFailsCleanly) {
    const ImageSize size{37, 5};
    std::mt19937 rng(5);
    const Bytes map = randomBytes(rng, 37 * 5, 4);
    int steps = exhaustAllocations([&] {
        // The non-null start value lets the check below show that a failed call sets rows to
        // nullptr.
        unsigned char **rows = reinterpret_cast<unsigned char **>(1);
        int status = vek::mapToPackByte(&rows, map.data(), size);
        if (status) {
            EXPECT_EQ(rows, nullptr);
            return status;
        }
        for (int r = 0; r < size.y; ++r) {
            // Rows carry no length of their own, so packing the expected row again tells how many
            // bytes of rows[r] may be read.
            Bytes want(map.begin() + 37 * r, map.begin() + 37 * (r + 1));
            EXPECT_EQ(unpack(Bytes(rows[r], rows[r] + pack(want).size()), 37), want);
        }
        vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
        return 0;
    });
    EXPECT_EQ(steps, 2 + size.y);  // the array, the scratch row, one block per row
}

TEST(RunLengthRows, EncodesTheTextbookCases) {
    struct Case {
        const char *name;
        Bytes row;
        int x;
        Runs runs;
    };
    // Runs alternate light and dark, starting with light, so a row with a dark first pixel begins
    // with a 0. Whole bytes are coded: one pixel from 0x80 yields its 7 padding bits as a last
    // run. 0x47 is 0100 0111, and its first 0 joins the 8 light pixels before it to make 9.
    const Case cases[] = {
        {"full byte, empty byte", {0xFF, 0x00}, 16, {0, 8, 8}},
        {"one set pixel and padding", {0x80}, 1, {0, 1, 7}},
        {"0x47 after a dark byte", {0xFF, 0x47}, 16, {0, 8, 1, 1, 3, 3}},
        {"0x47 after a light byte", {0x00, 0x47}, 16, {9, 1, 3, 3}},
        {"equal bytes only lengthen", {0x00, 0x00, 0x00}, 20, {24}},
        {"alternating bits", {0x55}, 8, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"no pixels", {}, 0, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeRow(c.row, c.x), c.runs);
    }
}

TEST(RunLengthRows, DecodeStopsAtTheWidthAndKeepsBitsNotReached) {
    // Only two runs exist in this block: decoding 8 pixels must not read a third.
    auto runs = std::make_unique<uint16_t[]>(2);
    runs[0] = 0;
    runs[1] = 8;
    Bytes out(1, 0x00);
    vekImage_runLengthDecodeBitMapRow(out.data(), runs.get(), 8);
    EXPECT_EQ(out, Bytes{0xFF});

    const Runs full = {0, 8, 8};
    Bytes two(2, 0x5A);
    vekImage_runLengthDecodeBitMapRow(two.data(), full.data(), 16);
    EXPECT_EQ(two, (Bytes{0xFF, 0x00}));

    // Runs 3, 2 reach x = 5; the three bits after them keep their values.
    const Runs shortRuns = {3, 2};
    Bytes kept(1, 0xA5);  // 1010 0101
    vekImage_runLengthDecodeBitMapRow(kept.data(), shortRuns.data(), 5);
    EXPECT_EQ(kept[0], 0x1D);  // 000 11 101

    Bytes absent(3, 0xFF);
    vekImage_runLengthDecodeBitMapRow(absent.data(), nullptr, 20);
    EXPECT_EQ(absent, Bytes(3, 0));
}

TEST(RunLengthRows, RoundTripEveryByteValueInBothContexts) {
    for (int v = 0; v < 256; ++v)
        for (unsigned char before : {0x00, 0xFF}) {
            const Bytes row = {before, uint8_t(v), uint8_t(~v)};
            const Runs runs = encodeRow(row, 24);
            uint32_t total = 0;
            for (size_t i = 0; i < runs.size(); ++i) {
                total += runs[i];
                // An empty run is allowed just at the front, for a dark first pixel. With 24
                // pixels no run is long enough to be split by an empty one.
                if (i > 0) {
                    EXPECT_GT(runs[i], 0) << "byte " << v;
                }
            }
            EXPECT_EQ(total, 24u);
            Bytes back(3, 0x33);
            vekImage_runLengthDecodeBitMapRow(back.data(), runs.data(), 24);
            ASSERT_EQ(back, row) << "byte " << v;
        }
}

TEST(RunLengthRows, RandomRowsRoundTripWithinTheRunBound) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 200; ++trial) {
        const int x = 1 + int(rng() % 300);
        const size_t bytes = size_t(x + 7) / 8;
        Bytes row = randomBytes(rng, bytes, 256);
        if (trial % 2)
            for (auto &b : row) {
                if (rng() % 4) b = (b & 1) ? 0xFF : 0x00;
            }
        const Runs runs = encodeRow(row, x);
        ASSERT_LE(runs.size(), vek::maxBitmapRuns(x));
        Bytes back(bytes, 0);
        vekImage_runLengthDecodeBitMapRow(back.data(), runs.data(), x);
        // Pixels agree; padding bits are whatever the runs reached.
        for (int j = 0; j < x; ++j)
            ASSERT_EQ((back[size_t(j) / 8] >> (7 - j % 8)) & 1, (row[size_t(j) / 8] >> (7 - j % 8)) & 1);
        // The encoder also codes padding bits, so fewer runs than were written can be enough to
        // reach pixel x - 1.
        auto needed = vek::runLengthRowRuns(runs.data(), x, runs.size());
        ASSERT_TRUE(needed);
        ASSERT_LE(*needed, runs.size());
    }
}

TEST(RunLengthRows, RunsBeyondSixteenBitsAreSplitByEmptyRuns) {
    const int x = 200000;
    const size_t bytes = size_t(x) / 8;
    Bytes row(bytes, 0xFF);
    // Byte 12500 of 25000 is light, so 12500 * 8 = 100000 dark pixels come before it and 99992
    // after. The 0 between two parts of a long run is an empty run of the other colour, which
    // keeps the alternation.
    row[bytes / 2] = 0x00;
    const Runs runs = encodeRow(row, x);
    // 0, then ones 100000 (65535 + 34465), zeros 8, ones 99992 (65535 + 34457).
    EXPECT_EQ(runs, (Runs{0, 65535, 0, 34465, 8, 65535, 0, 34457}));
    Bytes back(bytes, 0x00);
    vekImage_runLengthDecodeBitMapRow(back.data(), runs.data(), x);
    EXPECT_EQ(back, row);
}

TEST(RunLengthRows, TheWidestRowsKeepTheirByteCount) {
    // (x + 7) / 8 for x near the int limit: 268435456 bytes, computed without overflow.
    const int x = INT_MAX;
    const size_t bytes = (size_t(x) + 7) / 8;
    Bytes row(bytes, 0x00);
    // One element more than the 65537 expected, filled with 0xAAAA, to show that the encoder stops
    // there. 2^31 - 32768 * 65535 leaves 32768 for the last run.
    Runs runs(2 * 32768 + 2, 0xAAAA);
    EXPECT_EQ(vek::runLengthEncodeRow(runs.data(), row.data(), x), 2 * 32768 + 1u);
    // 8 * bytes = 2^31 light pixels: 32768 full runs, each followed by an empty dark run, then the rest.
    EXPECT_EQ(runs[0], 65535);
    EXPECT_EQ(runs[1], 0);
    EXPECT_EQ(runs[2 * 32768], 32768);
    EXPECT_EQ(runs[2 * 32768 + 1], 0xAAAA);

    // Decoding the first runs of such a row touches only the bits they cover.
    const uint16_t first[2] = {3, 2};
    row[0] = 0xFF;
    vek::runLengthDecodeRow(row.data(), first, x, 2);
    EXPECT_EQ(row[0], 0x1F);
}

TEST(RunLengthRows, GarbageRunsNeverWritePastTheRow) {
    std::mt19937 rng(13);
    for (int trial = 0; trial < 300; ++trial) {
        const int x = 1 + int(rng() % 100);
        const size_t n = 1 + rng() % 40;
        Runs garbage(n);
        // Odd trials use full 16-bit values, which can overshoot the row at once; even trials use
        // 0 to 8, with empty runs and totals that may end short of the width.
        for (auto &r : garbage) r = uint16_t(trial % 2 ? rng() : rng() % 9);
        auto out = std::make_unique<unsigned char[]>(size_t(x + 7) / 8);
        vek::runLengthDecodeRow(out.get(), garbage.data(), x, garbage.size());
        (void)vek::runLengthRowRuns(garbage.data(), x, garbage.size());
        // The exported form, followed by runs that surely reach the width.
        garbage.insert(garbage.end(), {65535, 65535});
        vekImage_runLengthDecodeBitMapRow(out.get(), garbage.data(), x);
    }
}

TEST(RunLengthImages, EncodeAndStretchRoundTripAndFailCleanly) {
    const ImageSize size{21, 6};
    std::mt19937 rng(17);
    Bytes bitmap = randomBytes(rng, 3 * 6, 256);
    // 21 pixels take 3 bytes with 3 bits unused, and the comparison below is by whole bytes.
    for (size_t r = 0; r < 6; ++r) bitmap[3 * r + 2] &= 0xF8;  // padding bits clear
    const Bytes original = bitmap;

    int steps = exhaustAllocations([&] {
        unsigned short **rle = reinterpret_cast<unsigned short **>(1);
        int status = vekImage_runLengthEncodeBitMap(&rle, bitmap.data(), &size);
        if (status) {
            EXPECT_EQ(rle, nullptr);
            return status;
        }
        void *image = rle;
        // On success image becomes the bitmap and the run-length rows are no longer the test's to
        // free. On failure image still is rle, which is why the two ways out free different
        // things.
        status = vekImage_stretchRLEToBitMap(&image, &size);
        if (status) {
            EXPECT_EQ(image, rle);  // the run-length image stays the caller's
            vekImage_freeImage(rle, const_cast<ImageSize *>(&size), IMAGEFORMAT_RLEBITMAP);
            return status;
        }
        auto *out = static_cast<unsigned char *>(image);
        EXPECT_EQ(Bytes(out, out + original.size()), original);
        ruxSystem_vekFree(image);
        return 0;
    });
    EXPECT_EQ(steps, 2 + size.y + 1);
}

TEST(RunLengthImages, AbsentRowsStretchToZeroRows) {
    const ImageSize size{12, 3};
    const Bytes bitmap = {0xF0, 0x30, 0xFF, 0xF0, 0x0F, 0x00};
    unsigned short **rle = nullptr;
    ASSERT_EQ(vekImage_runLengthEncodeBitMap(&rle, bitmap.data(), &size), 0);
    ruxSystem_vekFree(rle[1]);
    // Row 1 held 0xFF 0xF0 and must come back as 0x00 0x00, with its neighbours unchanged.
    rle[1] = nullptr;
    void *image = rle;
    ASSERT_EQ(vekImage_stretchRLEToBitMap(&image, &size), 0);
    auto *out = static_cast<unsigned char *>(image);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0xF0, 0x30, 0x00, 0x00, 0x0F, 0x00}));
    ruxSystem_vekFree(image);
}

TEST(BitmapToByteMap, GivesOneByteAPixelFromBothForms) {
    LeakCheck leaks;
    const ImageSize size{10, 2};
    const Bytes bitmap = {0xA5, 0xC0, 0x01, 0x40};
    const Bytes want = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    Bytes out(20, 9);
    ASSERT_EQ(vek::bitmapToByteMap(out.data(), bitmap.data(), size, false), 0);
    EXPECT_EQ(out, want);

    unsigned short **rle = nullptr;
    ASSERT_EQ(vekImage_runLengthEncodeBitMap(&rle, bitmap.data(), &size), 0);
    out.assign(20, 9);
    ASSERT_EQ(vek::bitmapToByteMap(out.data(), rle, size, true), 0);
    EXPECT_EQ(out, want);

    ruxSystem_vekFree(rle[0]);
    rle[0] = nullptr;
    out.assign(20, 9);
    {
        // The inner scope ends the limit, so the same call with the same rows succeeds afterwards.
        // The 9s in out show that the failed call wrote nothing.
        AllocationLimit none(0);
        EXPECT_EQ(vek::bitmapToByteMap(out.data(), rle, size, true), IMAGE_ERR_NO_MEMORY);
    }
    EXPECT_EQ(out, Bytes(20, 9));
    ASSERT_EQ(vek::bitmapToByteMap(out.data(), rle, size, true), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), Bytes(10, 0));
    EXPECT_EQ(Bytes(out.begin() + 10, out.end()), Bytes(want.begin() + 10, want.end()));
    vekImage_freeImage(rle, const_cast<ImageSize *>(&size), IMAGEFORMAT_RLEBITMAP);
}

TEST(PackBuffer, PacksMostSignificantFieldFirstAndUnpacksExactly) {
    struct Case {
        int bits;
        Bytes values, packed;
    };
    // Fields fill a byte from the top, and unused low bits become 0 in spite of the 0xEE filling:
    // 3 0 1 2 1 at two bits is 11 00 01 10 and then 01 followed by six zeros, 0xC6 0x40.
    const Case cases[] = {
        {1, {1, 0, 1}, {0xA0}},
        {4, {1, 2, 3}, {0x12, 0x30}},
        {2, {3, 0, 1, 2, 1}, {0xC6, 0x40}},
        {8, {7, 200}, {7, 200}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0xFF, 0x80}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes packed(c.packed.size(), 0xEE);
        imageRUX_packBuffer(packed.data(), c.values.data(), c.bits, int(c.values.size()));
        EXPECT_EQ(packed, c.packed);
        // Exactly count values, into a block of exactly that size.
        auto out = std::make_unique<unsigned char[]>(c.values.size());
        imageRUX_unpackBuffer(out.get(), c.packed.data(), c.bits, int(c.values.size()));
        EXPECT_EQ(Bytes(out.get(), out.get() + c.values.size()), c.values);
    }
}

TEST(GreyScale, FollowsTheToneCurve) {
    const ImageSize size{3, 1};
    const Bytes rgb = {255, 0, 101, 255, 0, 101, 255, 0, 101};  // white, black, grey 101
    Bytes grey(3);
    int lo = -1, hi = -1;
    EXPECT_EQ(vekImage_rgbToGreyScale(grey.data(), &lo, &hi, rgb.data(), &size), 0);
    // 101: 3030/100 + 5959/100 + 1111/100 = 30 + 59 + 11 = 100 (each term truncated) -> 59.
    EXPECT_EQ(grey, (Bytes{254, 1, 59}));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 254);
    // Green alone is 255 * 59 / 100 = 150 after truncation. White sums to 76 + 150 + 28 = 254 in
    // the same way, not 255.
    EXPECT_EQ(vek::toneGrey(0, 255, 0), vek::greyToneCurve[150]);
}

TEST(GreyScale, PaletteImagesTakeTheRangeOfEveryPaletteEntry) {
    // Entry 2 (white) is unused but still sets the maximum; index 3 is beyond the count.
    const unsigned char red[3] = {0, 101, 255}, green[3] = {0, 101, 255}, blue[3] = {0, 101, 255};
    const ImageSize size{4, 2};
    const Bytes map = {0, 1, 1, 3, 1, 1, 0, 0};
    // Index 3 is expected as 1, the same grey as entry 0. The pixels use just the greys 1 and 59,
    // so the 254 in hi can come from the palette alone.
    const Bytes want = {1, 59, 59, 1, 59, 59, 1, 1};
    Bytes grey(8);
    int lo = -1, hi = -1;
    EXPECT_EQ(vekImage_byteMapToGreyScale(grey.data(), &lo, &hi, map.data(), red, green, blue, 3, &size), 0);
    EXPECT_EQ(grey, want);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 254);

    // Pack-byte rows; an absent row reads as index 0.
    Bytes row0 = pack(Bytes(map.begin(), map.begin() + 4));
    unsigned char *rows[2] = {row0.data(), nullptr};
    grey.assign(8, 0xAA);
    EXPECT_EQ(vekImage_packByteToGreyScale(grey.data(), &lo, &hi, rows, red, green, blue, 3, &size), 0);
    EXPECT_EQ(grey, (Bytes{1, 59, 59, 1, 1, 1, 1, 1}));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 254);
}

TEST(GreyToBitmap, OrderedDitherMarksDarkPixels) {
    const ImageSize size{16, 8};
    // Grey drops to 6 bits by >> 2 and is compared with an 8 x 8 matrix: a pixel is dark where M
    // >= grey >> 2. Black gives 0, which each entry reaches; white gives 63, reached by one entry
    // a block.
    Bytes black(16 * 8, 0), white(16 * 8, 255), bitmap(2 * 8, 0x5A);
    EXPECT_EQ(vekImage_greyScaleToBitMap(bitmap.data(), black.data(), &size, 0, 0, 0, 0), 0);
    EXPECT_EQ(bitmap, Bytes(16, 0xFF));
    EXPECT_EQ(vekImage_greyScaleToBitMap(bitmap.data(), white.data(), &size, 0, 0, 0, 0), 0);
    // Only M = 63, at column 7 of row 0 of each 8x8 block.
    Bytes want(16, 0);
    want[0] = 0x01;
    want[1] = 0x01;
    EXPECT_EQ(bitmap, want);

    // grey 128 >> 2 = 32: a pixel is dark where M >= 32, half of each block.
    Bytes mid(16 * 8, 128);
    EXPECT_EQ(vekImage_greyScaleToBitMap(bitmap.data(), mid.data(), &size, 0, 0, 0, 0), 0);
    int ones = 0;
    for (auto b : bitmap) ones += __builtin_popcount(b);
    EXPECT_EQ(ones, 64);
    EXPECT_EQ(bitmap[0], 0x55);  // row 0: M[j][0] = 0 48 12 60 3 51 15 63
}

TEST(GreyToBitmap, ErrorDiffusionSpreadsFloorSharesIntoTheGreyImage) {
    const ImageSize size{2, 2};
    Bytes grey = {100, 200, 50, 150};
    Bytes bitmap(2, 0xFF);
    // The shares are 7/16 right, 3/16 below left, 5/16 below and 1/16 below right, rounded down:
    // 100 * 7 / 16 is 43 and -12 * 3 / 16 is -3. So (1,0) is 50 + 31 - 3 = 78 and (1,1) is 150 + 6
    // - 4 + 34 = 186. They are added to grey itself, so the caller's grey image is changed by the
    // call.
    EXPECT_EQ(vekImage_greyScaleToBitMap(bitmap.data(), grey.data(), &size, 0, 255, 1, 0), 0);
    // (0,0) 100 <= 127: dark, error 100 -> right +43, below +31, below right +6.
    // (0,1) 243 > 127: light, error -12 -> below left -3, below -4 (floor shares).
    // (1,0) 78: dark, error 78 -> right +34; (1,1) 186: light.
    EXPECT_EQ(bitmap, (Bytes{0x80, 0x80}));
    EXPECT_EQ(grey, (Bytes{100, 243, 78, 186}));
}

TEST(GreyToBitmap, OtherMethodsLeaveTheBitmapUntouched) {
    const ImageSize size{8, 2};
    Bytes grey(16, 0), bitmap(2, 0x5A);
    EXPECT_EQ(vekImage_greyScaleToBitMap(bitmap.data(), grey.data(), &size, 0, 255, 2, 0), 0);
    EXPECT_EQ(bitmap, Bytes(2, 0x5A));
}

TEST(ColourToBitmap, ConvertsThroughAGreyScratchImage) {
    const ImageSize size{3, 2};
    // Row-planar: row 0 white, black, white; row 1 black, white, black.
    const Bytes rgb = {255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0};
    Bytes bitmap(2, 0);
    EXPECT_EQ(vekImage_rgbToBitMap(bitmap.data(), rgb.data(), &size, 1, 0), 0);
    EXPECT_EQ(bitmap, (Bytes{0x40, 0xA0}));

    // Entry 0 is white and entry 1 black, so the map repeats the RGB picture: 0 1 0 and 1 0 1,
    // with dark bits 0x40 and 0xA0.
    const unsigned char red[2] = {255, 0}, green[2] = {255, 0}, blue[2] = {255, 0};
    const Bytes map = {0, 1, 0, 1, 0, 1};
    bitmap.assign(2, 0);
    EXPECT_EQ(vekImage_byteMapToBitMap(bitmap.data(), map.data(), red, green, blue, 2, &size, 1, 0), 0);
    EXPECT_EQ(bitmap, (Bytes{0x40, 0xA0}));

    Bytes r0 = pack({0, 1, 0}), r1 = pack({1, 0, 1});
    unsigned char *rows[2] = {r0.data(), r1.data()};
    bitmap.assign(2, 0);
    EXPECT_EQ(vekImage_packByteToBitMap(bitmap.data(), rows, red, green, blue, 2, &size, 1, 0), 0);
    EXPECT_EQ(bitmap, (Bytes{0x40, 0xA0}));

    LeakCheck leaks;
    // The images and packed rows are built before this limit, so the failures come from the
    // conversions. Each call must give up before it touches the bitmap, which keeps its 0x77.
    AllocationLimit none(0);
    bitmap.assign(2, 0x77);
    EXPECT_EQ(vekImage_rgbToBitMap(bitmap.data(), rgb.data(), &size, 1, 0), IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(vekImage_byteMapToBitMap(bitmap.data(), map.data(), red, green, blue, 2, &size, 1, 0),
              IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(vekImage_packByteToBitMap(bitmap.data(), rows, red, green, blue, 2, &size, 1, 0), IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(bitmap, Bytes(2, 0x77));
}

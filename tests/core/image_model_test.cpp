/*
 * Checks the small building blocks under the image code: buffer sizes and release for each image
 * format, the grey conversion, polling of a stop function, overflow-checked products and the
 * owning row array. The tests are independent of one another. Those about memory compare the count
 * of outstanding allocations before and after, so whatever they allocate must come from the vek
 * allocator.
 */
#include <gtest/gtest.h>

#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"
#include "tests/support/test_support.h"

using namespace vek::test;

TEST(MemorySize, FollowsEachLayout) {
    ImageSize size{9, 2};
    struct Case {
        int format;
        int bytes;
    };
    // A bitmap row of 9 pixels takes 2 whole bytes, hence 4 for two rows. The run-length and
    // pack-byte formats count only their array of row pointers, not the rows. An unknown format
    // gives -1.
    const Case cases[] = {
        {IMAGEFORMAT_BITMAP, 4},
        {IMAGEFORMAT_RLEBITMAP, int(2 * sizeof(void *))},
        {IMAGEFORMAT_BYTEMAP, 18},
        {IMAGEFORMAT_GREYSCALE, 18},
        {IMAGEFORMAT_RGB, 54},
        {IMAGEFORMAT_RGBINTERLEAVED, 54},
        {IMAGEFORMAT_RGBA, 72},
        {IMAGEFORMAT_PACKBYTE, int(2 * sizeof(void *))},
        {0, -1},
        {9, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(vekImage_memorySize(&size, c.format), c.bytes);
    }
}

TEST(FreeImage, ReleasesOnlyTheRowsThatExistThenTheArray) {
    for (int format : {IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_PACKBYTE}) {
        long before = vekHost_outstandingAllocations();
        ImageSize size{4, 3};
        // The array starts zeroed and row 1 stays null, as in an image abandoned halfway. The
        // three allocations counted below are the array and two rows.
        auto **rows = static_cast<unsigned char **>(ruxSystem_vekCalloc(3, sizeof(unsigned char *)));
        rows[0] = static_cast<unsigned char *>(ruxSystem_vekMalloc(4));
        rows[2] = static_cast<unsigned char *>(ruxSystem_vekMalloc(4));
        EXPECT_EQ(vekHost_outstandingAllocations(), before + 3);
        vekImage_freeImage(rows, &size, format);
        EXPECT_EQ(vekHost_outstandingAllocations(), before);
    }
}

TEST(FreeImage, ReleasesASingleBuffer) {
    long before = vekHost_outstandingAllocations();
    ImageSize size{4, 3};
    vekImage_freeImage(ruxSystem_vekMalloc(36), &size, IMAGEFORMAT_RGB);
    EXPECT_EQ(vekHost_outstandingAllocations(), before);
}

TEST(GreyValue, RoundsTheWeightedSum) {
    EXPECT_EQ(vek::greyValue(0, 255, 0), 150);
    // This fits a blue weight of 0.11, as 0.11 * 255 = 28.05; a weight of 0.114 would round to 29.
    EXPECT_EQ(vek::greyValue(0, 0, 255), 28);
    EXPECT_EQ(vek::greyValue(10, 20, 30), 18);
    EXPECT_EQ(vek::greyValue(255, 255, 255), 255);
}

TEST(StopPolling, IdentifierZeroAsksNobody) {
    StopFunction stop(0, 7);  // would stop at once if it were asked
    EXPECT_EQ(imageUtil_stopped(0), 0);
    EXPECT_EQ(stop.calls(), 0);
}

TEST(StopPolling, PlainPollingPassesZeroZeroAndReturnsTheAnswer) {
    // The first argument is how many polls answer 0 before the second argument is returned.
    StopFunction stop(1, 5);
    EXPECT_EQ(imageUtil_stopped(stop.id()), 0);
    EXPECT_EQ(imageUtil_stopped(stop.id()), 5);
    ASSERT_EQ(stop.calls(), 2);
    EXPECT_EQ(stop.args()[0], (std::vector<int>{0, 0}));
}

TEST(StopPolling, ProgressPollingPassesTotalAndIndex) {
    StopFunction stop;
    vek::StopPoll poll(stop.id());
    EXPECT_EQ(poll.progress(10, 3), 0);
    ASSERT_EQ(stop.calls(), 1);
    EXPECT_EQ(stop.args()[0], (std::vector<int>{10, 3}));
}

TEST(Initialize, AnswersZero) { EXPECT_EQ(initialize(), 0); }

TEST(CheckedProduct, RefusesOverflowAndNegatives) {
    EXPECT_EQ(vek::checkedProduct(1000, 1000, 3), std::optional<size_t>(3000000));
    EXPECT_EQ(vek::checkedProduct(0, 1 << 30, 3), std::optional<size_t>(0));
    EXPECT_FALSE(vek::checkedProduct(-1, 5));
    EXPECT_FALSE(vek::checkedProduct(1 << 30, 1 << 30, 1 << 30));
    // The product is 2^64 - 2^34 + 4, which an unsigned 64-bit size would still hold, so the
    // accepted range ends below that.
    EXPECT_FALSE(vek::checkedProduct(0x7fffffff, 0x7fffffff, 4));
}

TEST(RowArray, ReleasesRowsMadeSoFar) {
    LeakCheck leaks;
    // Declared after the leak check and so destroyed before it. Rows 0, 2 and 3 stay null.
    auto rows = vek::RowArray::zeroed(4);
    ASSERT_TRUE(rows);
    rows[1] = static_cast<unsigned char *>(ruxSystem_vekMalloc(8));
}

/*
 * Checks how rows are shared out among threads. runBands cuts a row count into bands and hands
 * each to a callback with the number of the thread running it, while the caller's thread polls for
 * a stop between bands. Since callbacks run at the same time, the tests collect results in atomics
 * or under a mutex and read them after runBands has returned. The last test covers the helpers
 * that choose thread counts and band heights.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/workers.h"

using namespace vek;

TEST(Workers, EveryRowRunsOnceInBandsOfTheirSize) {
    for (int threads : {1, 2, 3, 8})
        for (int32_t bandRows : {1, 7, 64}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, bands of " + std::to_string(bandRows));
            // 301 rows split evenly into 43 bands of 7, but bands of 64 leave a last one of 45
            // rows, so a short band is covered too. The counters are atomic because bands on
            // different threads write to the vector together.
            std::vector<std::atomic<int>> seen(301);
            std::atomic<bool> wrongBand{false}, wrongThread{false};
            ASSERT_EQ(runBands(threads, 301, bandRows, {}, [&](int thread, int32_t from, int32_t to) {
                          wrongBand = wrongBand || from % bandRows != 0 || to - from > bandRows || to > 301;
                          wrongThread = wrongThread || thread < 0 || thread >= threads;
                          for (int32_t y = from; y < to; ++y) ++seen[size_t(y)];
                      }),
                      0);
            EXPECT_FALSE(wrongBand);
            EXPECT_FALSE(wrongThread);
            for (auto &count : seen) EXPECT_EQ(count, 1);
        }
}

TEST(Workers, BandsRunOnSeveralThreadsAtOnce) {
    std::mutex mutex;
    std::set<std::thread::id> ids;
    std::set<int> numbers;
    ASSERT_EQ(runBands(4, 32, 1, {}, [&](int thread, int32_t, int32_t) {
                  // Without the pause one thread could take all 32 bands before the others had
                  // started.
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  std::lock_guard lock(mutex);
                  ids.insert(std::this_thread::get_id());
                  numbers.insert(thread);
              }),
              0);
    // Only more than one thread is demanded, since scheduling may leave a worker without a band.
    // Equal set sizes show that threads and thread numbers match in count.
    EXPECT_GT(ids.size(), 1u);
    EXPECT_EQ(ids.size(), numbers.size());
}

// The stop is asked on the caller's thread only, before bands; once it says stop no band starts.
TEST(Workers, TheStopIsAskedOnTheCallersThreadBetweenBands) {
    struct Poll {
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> calls{0};
        std::atomic<bool> elsewhere{false};
        static int call(void *context, int, int) {
            auto *self = static_cast<Poll *>(context);
            self->elsewhere = self->elsewhere || std::this_thread::get_id() != self->caller;
            // The first two polls answer 0 and the third answers 1, which runBands turns into
            // IMAGE_ERR_ABORTED.
            return ++self->calls >= 3;
        }
    } poll;
    std::atomic<int> ran{0};
    EXPECT_EQ(runBands(3, 400, 1, StopPoll(Poll::call, &poll), [&](int, int32_t, int32_t) {
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
                  ++ran;
              }),
              IMAGE_ERR_ABORTED);
    EXPECT_FALSE(poll.elsewhere);
    // Exactly 3 means that nobody asks again once the answer was to stop.
    EXPECT_EQ(poll.calls, 3);
    EXPECT_LT(ran, 400);
}

// A stop asked for before the operation starts ends it before any band, however quickly the
// workers would take the bands.
TEST(Workers, AStopAtTheFirstPollRunsNoBand) {
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        // A plain int is enough here because the poll runs on the caller's thread alone; ran is
        // changed by workers and has to be atomic.
        int calls = 0;
        std::atomic<int> ran{0};
        EXPECT_EQ(runBands(threads, 12, 1, StopPoll([](void *c, int, int) { return ++*static_cast<int *>(c); }, &calls),
                           [&](int, int32_t, int32_t) { ++ran; }),
                  IMAGE_ERR_ABORTED);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ran, 0);
    }
}

TEST(Workers, ThreadCountsFollowTheRequestAndTheWork) {
    const int cores = resolveThreads(0);
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, kMaxThreads);
    EXPECT_EQ(resolveThreads(1), 1);
    // A request of 0 means a count chosen from the machine, but a negative one gives a single
    // thread.
    EXPECT_EQ(resolveThreads(-3), 1);
    EXPECT_EQ(resolveThreads(5), 5);
    EXPECT_EQ(resolveThreads(1000), kMaxThreads);
    EXPECT_EQ(threadsFor(8, 100), 1);
    EXPECT_EQ(threadsFor(8, 3 * kWorkPerThread), 3);
    EXPECT_EQ(threadsFor(8, 100 * kWorkPerThread), 8);
    EXPECT_EQ(bandRowsFor(1, 1000), 1);
    // Bands of 62 cut 1000 rows into 17, a little over four per thread; the third argument below
    // lifts the height to 100.
    EXPECT_EQ(bandRowsFor(4, 1000), 62);
    EXPECT_EQ(bandRowsFor(4, 1000, 100), 100);
}

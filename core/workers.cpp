#include "core/workers.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "vekimage/types.h"

namespace vek {

int resolveThreads(int requested) {
    if (requested == 0) requested = int(std::min<unsigned>(std::thread::hardware_concurrency(), kMaxThreads));
    return std::clamp(requested, 1, kMaxThreads);
}

int threadsFor(int requested, uint64_t work) {
    const uint64_t most = std::max<uint64_t>(1, work / kWorkPerThread);
    return int(std::min<uint64_t>(uint64_t(resolveThreads(requested)), most));
}

int32_t bandRowsFor(int threads, int32_t total, int32_t minimum) {
    if (threads <= 1 || total <= 0) return 1;
    const int32_t share = total / (4 * threads);
    return std::max({share, minimum, int32_t(1)});
}

namespace {

struct Shared {
    BandBody body;
    void *context;
    int32_t total, bandRows, bands;
    std::atomic<int32_t> next{0};
    std::atomic<bool> stopped{false};

    // Takes the next band; false when none is left or the caller stopped.
    bool take(int thread) {
        if (stopped.load(std::memory_order_relaxed)) return false;
        const int32_t band = next.fetch_add(1, std::memory_order_relaxed);
        if (band >= bands) return false;
        const int32_t from = band * bandRows;
        body(context, thread, from, std::min(total, from + bandRows));
        return true;
    }
};

}  // namespace

int runBands(int threads, int32_t total, int32_t bandRows, const StopPoll &stop, BandBody body, void *context) {
    if (total <= 0) return 0;
    bandRows = std::max<int32_t>(bandRows, 1);
    Shared shared{body, context, total, bandRows, int32_t((int64_t(total) + bandRows - 1) / bandRows)};
    // The first poll comes before any band starts, so that a stop already asked for ends the
    // operation whatever the workers would have taken.
    if (stop.progress(total, 0)) return IMAGE_ERR_ABORTED;
    std::thread workers[kMaxThreads];
    int started = 0;
    const int wanted = std::min<int64_t>(std::clamp(threads, 1, kMaxThreads), shared.bands);
    for (int t = 1; t < wanted; ++t) {
        try {
            workers[t] = std::thread([&shared, t] {
                while (shared.take(t)) {
                }
            });
            ++started;
        } catch (...) {
            // No thread (or no memory for one): the caller's thread takes what is left, and the
            // threads already started are joined below, never left running.
            break;
        }
    }
    int status = 0;
    for (bool polled = true;; polled = false) {
        const int32_t upcoming = std::min(shared.next.load(std::memory_order_relaxed), shared.bands);
        if (!polled && upcoming < shared.bands && stop.progress(total, upcoming * bandRows)) {
            shared.stopped.store(true, std::memory_order_relaxed);
            status = IMAGE_ERR_ABORTED;
            break;
        }
        if (!shared.take(0)) break;
    }
    for (int t = 1; t <= started; ++t) workers[t].join();
    return status;
}

}  // namespace vek

// Threads inside one operation of the picture API. The work is cut into bands of rows; the
// caller's thread and the workers take bands in turn until none is left. Scratch is allocated by
// the caller before the bands run (one share per thread, indexed by the thread number a band is
// given), and bodies call no host service: the host allocator and the stop poll are used on the
// caller's thread only, the poll before every band that thread takes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/stop.h"

namespace vek {

// The most threads one operation uses.
inline constexpr int kMaxThreads = 64;

// Threads for a request: 0 the machine's cores, below 0 one, at most kMaxThreads.
int resolveThreads(int requested);

// Pixels (or bytes moved) below which another thread costs more than it saves.
inline constexpr uint64_t kWorkPerThread = uint64_t(1) << 14;

// The threads of a request for an operation of `work` pixels: resolveThreads, and at most one a
// kWorkPerThread of the work (a thread is started for each operation and ended with it).
int threadsFor(int requested, uint64_t work);

// A band body: (context, thread number 0..threads-1, first row, row past the last).
using BandBody = void (*)(void *context, int thread, int32_t from, int32_t to);

// Runs body over rows [0, total) in bands of `bandRows` rows on at most `threads` threads (the
// caller's thread is number 0). The stop is asked before any band starts, then before each band
// the caller's thread takes. 0 when every band ran; IMAGE_ERR_ABORTED when the stop asked to end
// (no band starts after that, and the running ones finish first).
int runBands(int threads, int32_t total, int32_t bandRows, const StopPoll &stop, BandBody body, void *context);

template <class F>
int runBands(int threads, int32_t total, int32_t bandRows, const StopPoll &stop, F &&body) {
    using Body = std::remove_reference_t<F>;
    return runBands(threads, total, bandRows, stop,
                    [](void *context, int thread, int32_t from, int32_t to) {
                        (*static_cast<Body *>(context))(thread, from, to);
                    },
                    &body);
}

// Rows per band so that each thread gets several bands (for an even share) of at least
// `minimum` rows; every row its own band for one thread, so the stop is asked once a row.
int32_t bandRowsFor(int threads, int32_t total, int32_t minimum = 1);

}  // namespace vek

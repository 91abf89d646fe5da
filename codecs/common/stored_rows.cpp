#include "codecs/common/stored_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "core/memory.h"
#include "core/workers.h"
#include "vekimage/types.h"

namespace vek::codec {
namespace {

// A thread's buffer at most, unless a single row is larger.
constexpr uint64_t kBandBytes = uint64_t(1) << 20;

// The source's bytes by their place: memory as it is, a file through positioned reads (which
// threads may make at once on one descriptor).
class RowBytes {
public:
    explicit RowBytes(const Source &source)
        : fd_(source.inMemory() ? -1 : ::open(source.path, O_RDONLY | O_CLOEXEC)), source_(source) {}
    ~RowBytes() {
        if (fd_ >= 0) ::close(fd_);
    }
    RowBytes(const RowBytes &) = delete;
    RowBytes &operator=(const RowBytes &) = delete;
    bool opened() const { return source_.inMemory() || fd_ >= 0; }
    bool needsBuffers() const { return !source_.inMemory(); }

    // The n bytes from `offset`, in memory or read into `buffer`; null when they are not all there.
    const unsigned char *get(uint64_t offset, size_t n, unsigned char *buffer) const {
        if (source_.inMemory())
            return offset <= source_.size && n <= source_.size - offset ? source_.bytes + offset : nullptr;
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd_, buffer + done, n - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return nullptr;
            done += size_t(got);
        }
        return buffer;
    }

private:
    int fd_;
    Source source_;
};

// Rows a band: every row its own on one thread (the stop asked before each), else shares of at
// most kBandBytes.
int32_t storedBandRows(int threads, const StoredRows &rows) {
    if (threads <= 1) return 1;
    const int32_t fit = int32_t(std::clamp<uint64_t>(kBandBytes / std::max<uint64_t>(rows.rowBytes, 1), 1, INT32_MAX));
    return std::min(bandRowsFor(threads, rows.count), fit);
}

}  // namespace

int readStoredRows(const Source &source, const StoredRows &rows, int threads, const StopPoll &stop,
                   StoredRowBody body, void *context) {
    if (rows.count <= 0) return 0;
    const RowBytes bytes(source);
    if (!bytes.opened()) return IMAGE_ERR_CANNOT_OPEN;
    threads = std::clamp(threads, 1, kMaxThreads);
    const int32_t bandRows = storedBandRows(threads, rows);
    const uint64_t bandBytes = uint64_t(bandRows - 1) * rows.rowBytes + rows.dataBytes;
    if (bandBytes > SIZE_MAX / 2) return IMAGE_ERR_NO_MEMORY;
    Scratch buffers[kMaxThreads];
    for (int t = 0; bytes.needsBuffers() && t < threads; ++t)
        if (!(buffers[t] = Scratch::tagged(tag("ROWs"), size_t(bandBytes)))) return IMAGE_ERR_NO_MEMORY;
    std::atomic<bool> missing{false};
    const int status = runBands(threads, rows.count, bandRows, stop, [&](int thread, int32_t from, int32_t to) {
        if (missing.load(std::memory_order_relaxed)) return;
        const size_t n = size_t(to - from - 1) * size_t(rows.rowBytes) + size_t(rows.dataBytes);
        const unsigned char *band = bytes.get(rows.offset + uint64_t(from) * rows.rowBytes, n, buffers[thread].data());
        if (!band) return missing.store(true, std::memory_order_relaxed);
        for (int32_t k = from; k < to; ++k) body(context, k, band + size_t(k - from) * size_t(rows.rowBytes));
    });
    if (status) return status;
    return missing.load() ? IMAGE_ERR_READ : 0;
}

}  // namespace vek::codec

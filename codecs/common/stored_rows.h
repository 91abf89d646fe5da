// Rows stored one after another at a fixed length from a known offset (uncompressed BMP and the
// like), read and converted band by band on one or several threads. Each thread reads its band
// with positioned reads of the file (or takes it straight from memory) into a buffer of its own,
// allocated on the caller's thread before the threads start; the conversions may call no host
// service. The stop is asked as core/workers.h says: on one thread, before every row.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/file.h"
#include "core/stop.h"

namespace vek::codec {

struct StoredRows {
    uint64_t offset = 0;     // of the first row
    uint64_t rowBytes = 0;   // from one row to the next
    uint64_t dataBytes = 0;  // of a row that must be in the file (the padding of the last may be missing)
    int32_t count = 0;
};

// (context, row k in stored order, its bytes); called on any of the threads, each row once.
using StoredRowBody = void (*)(void *context, int32_t k, const unsigned char *bytes);

// Every row through the body on at most `threads` threads: 0, IMAGE_ERR_READ when the source does
// not hold them, IMAGE_ERR_CANNOT_OPEN, IMAGE_ERR_NO_MEMORY, IMAGE_ERR_ABORTED on a stop.
int readStoredRows(const Source &source, const StoredRows &rows, int threads, const StopPoll &stop,
                   StoredRowBody body, void *context);

template <class F>
int readStoredRows(const Source &source, const StoredRows &rows, int threads, const StopPoll &stop, F &&convert) {
    using Body = std::remove_reference_t<F>;
    return readStoredRows(source, rows, threads, stop,
                          [](void *context, int32_t k, const unsigned char *bytes) {
                              (*static_cast<Body *>(context))(k, bytes);
                          },
                          &convert);
}

}  // namespace vek::codec

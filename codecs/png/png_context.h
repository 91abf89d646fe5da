// A libspng context whose memory comes from the host's tagged allocator, and the one mapping
// of libspng's errors to the library's statuses.
#pragma once

#include <spng.h>

#include <cstdint>

namespace vek::png {

enum class Direction { Reading, Writing };

// The status of a libspng result: 0 for SPNG_OK; IMAGE_ERR_NO_MEMORY when the allocator refused
// a block during the call (whatever libspng made of it) or a limit set from the memory limit was
// reached; IMAGE_ERR_READ / IMAGE_ERR_WRITE for the stream's end or failure; IMAGE_ERR_BAD_FORMAT
// for a wrong signature; any other error IMAGE_ERR_CORRUPT when reading and IMAGE_ERROR when
// writing (the writer checks its arguments before libspng sees them).
int statusOf(int error, Direction direction, bool memoryRefused);

// The seven passes of Adam7: the first column and row of each, and the steps between them.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
inline constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The scanlines libspng codes: the rows, or for Adam7 the rows of all seven passes (the stop
// polls count these).
uint32_t scanlines(const spng_ihdr &ihdr);

class Context {
public:
    static Context decoder();
    static Context encoder();
    Context(Context &&other) noexcept;
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context();

    explicit operator bool() const { return ctx_ != nullptr; }
    spng_ctx *get() const { return ctx_; }
    // statusOf with whether the allocator refused a block since the context was made.
    int status(int error) const;

private:
    Context(int flags, Direction direction);
    spng_ctx *ctx_ = nullptr;
    Direction direction_;
    uint64_t refusalsBefore_;
};

}  // namespace vek::png

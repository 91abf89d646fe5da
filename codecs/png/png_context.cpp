/*
 * Gives libspng its memory from the host's tagged allocator and turns its errors into the
 * library's statuses. Each refused block raises a per-thread count; a context notes that count
 * when it is made and compares it when asked for a status, so a refusal is told apart from other
 * errors. A context must therefore be made and asked on the same thread, and a refusal there shows
 * in every context then alive on it.
 */
#include "codecs/png/png_context.h"

#include <cstring>
#include <utility>

#include "core/host.h"
#include "core/memory.h"
#include "vekimage/types.h"

namespace vek::png {
namespace {

// libspng's allocator has no context, and realloc needs the old size: each block carries its
// size in a header that keeps the caller's part aligned as malloc's is.
constexpr size_t kHeader = 16;
constexpr uint32_t kTag = tag("PNGz");
thread_local uint64_t refusals = 0;

void *blockFor(void *base, size_t size) {
    if (!base) return ++refusals, nullptr;
    std::memcpy(base, &size, sizeof size);
    return static_cast<unsigned char *>(base) + kHeader;
}

void *allocate(size_t size) {
    if (size > SIZE_MAX - kHeader) return ++refusals, nullptr;
    return blockFor(host().memory->taggedMalloc(size + kHeader, kTag), size);
}

void release(void *block) {
    if (block) host().memory->taggedFree(static_cast<unsigned char *>(block) - kHeader);
}

void *allocateZeroed(size_t count, size_t size) {
    // Tested by division because the product itself could wrap; a zero size skips the division.
    if (size && count > (SIZE_MAX - kHeader) / size) return ++refusals, nullptr;
    void *block = allocate(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

void *reallocate(void *block, size_t size) {
    if (!block) return allocate(size);
    size_t old;
    std::memcpy(&old, static_cast<unsigned char *>(block) - kHeader, sizeof old);
    // The old block is released only after the copy, so a refusal leaves it valid, as realloc
    // does.
    void *grown = allocate(size);
    if (!grown) return nullptr;
    std::memcpy(grown, block, old < size ? old : size);
    release(block);
    return grown;
}

spng_alloc hostAllocator = {allocate, reallocate, allocateZeroed, release};

}  // namespace

int statusOf(int error, Direction direction, bool memoryRefused) {
    const bool writing = direction == Direction::Writing;
    // Success comes first: a refusal that libspng got past is no failure.
    if (error == SPNG_OK) return 0;
    if (memoryRefused) return IMAGE_ERR_NO_MEMORY;
    switch (error) {
    case SPNG_EMEM:
    case SPNG_EOVERFLOW:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
    case SPNG_ECHUNK_LIMITS:
    case SPNG_EZLIB_INIT: return IMAGE_ERR_NO_MEMORY;
    case SPNG_IO_EOF:
    case SPNG_IO_ERROR:
    case SPNG_EIO:
    case SPNG_EOF: return writing ? IMAGE_ERR_WRITE : IMAGE_ERR_READ;
    case SPNG_ESIGNATURE: return writing ? IMAGE_ERROR : IMAGE_ERR_BAD_FORMAT;
    default: return writing ? IMAGE_ERROR : IMAGE_ERR_CORRUPT;
    }
}

uint32_t scanlines(const spng_ihdr &ihdr) {
    if (ihdr.interlace_method != SPNG_INTERLACE_ADAM7) return ihdr.height;
    uint32_t total = 0;
    // Rows are rounded up, and a pass with no pixels adds none: 8 x 8 gives 1+1+1+2+2+4+4 = 15.
    for (const Pass &p : kAdam7)
        if (ihdr.width > p.x0 && ihdr.height > p.y0) total += (ihdr.height - p.y0 + p.dy - 1) / p.dy;
    return total;
}

// The count is noted before the context is allocated, so refusals during its creation are
// included.
Context::Context(int flags, Direction direction) : direction_(direction), refusalsBefore_(refusals) {
    ctx_ = spng_ctx_new2(&hostAllocator, flags);
}

Context Context::decoder() { return Context(0, Direction::Reading); }
Context Context::encoder() { return Context(SPNG_CTX_ENCODER, Direction::Writing); }

Context::Context(Context &&other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)), direction_(other.direction_), refusalsBefore_(other.refusalsBefore_) {}

Context::~Context() {
    if (ctx_) spng_ctx_free(ctx_);
}

int Context::status(int error) const { return statusOf(error, direction_, refusals != refusalsBefore_); }

}  // namespace vek::png

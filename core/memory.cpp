/*
 * Checks size products and implements the owners of host memory. An owner takes its block from
 * host().memory and later gives it back there, so the same allocator must be in place both times.
 * The growing owners fill a larger block before they drop the old one, so a failed allocation
 * loses nothing already held.
 */
#include "core/memory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vek {

std::optional<size_t> checkedProduct(int64_t a, int64_t b, int64_t c, int64_t d) {
    // Anything beyond 2^47 bytes is not an image this library can hold.
    constexpr int64_t limit = int64_t(1) << 47;
    if (a < 0 || b < 0 || c < 0 || d < 0) return std::nullopt;
    int64_t r = 1;
    for (int64_t f : {a, b, c, d}) {
        // Dividing first keeps r * f from overflowing: with r = 2^40 and f = 256, limit / f is
        // 2^39, so the product is refused. A zero factor skips the division and makes r 0.
        if (f != 0 && r > limit / f) return std::nullopt;
        r *= f;
    }
    if (r > limit) return std::nullopt;
    return size_t(r);
}

HostBlock HostBlock::alloc(size_t bytes) { return HostBlock(host().memory->malloc(bytes)); }
HostBlock HostBlock::zeroed(size_t count, size_t size) { return HostBlock(host().memory->calloc(count, size)); }
HostBlock &HostBlock::operator=(HostBlock &&other) noexcept {
    if (this != &other) {
        reset();
        p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
}
void HostBlock::reset() {
    if (p_) host().memory->free(std::exchange(p_, nullptr));
}

bool GrowingBlock::reserve(size_t bytes) {
    if (bytes > final_) bytes = final_;
    if (block_ && bytes <= capacity_) return true;
    // Doubling keeps the copies linear in the bytes delivered; the first block holds 64 KiB.
    size_t grown = capacity_ > final_ / 2 ? final_ : std::max(capacity_ * 2, size_t(64) << 10);
    // With a final size of 100 KiB the first small request gets 64 KiB; one for 70 KiB then gets
    // all 100, as 64 is over half.
    grown = std::min(std::max(grown, bytes), final_);
    HostBlock bigger = HostBlock::zeroed(grown ? grown : 1, 1);
    if (!bigger) return false;
    if (block_) std::memcpy(bigger.data(), block_.data(), capacity_);
    block_ = std::move(bigger);
    capacity_ = grown;
    return true;
}

Scratch Scratch::tagged(uint32_t t, size_t bytes) {
    void *p = host().memory->taggedMalloc(bytes, t);
    return Scratch(p, p ? bytes : 0);
}
Scratch Scratch::zeroed(uint32_t t, size_t bytes) {
    void *p = host().memory->taggedCalloc(1, bytes, t);
    return Scratch(p, p ? bytes : 0);
}
Scratch &Scratch::operator=(Scratch &&other) noexcept {
    if (this != &other) {
        reset();
        p_ = std::exchange(other.p_, nullptr);
        size_ = other.size_;
    }
    return *this;
}
void Scratch::reset() {
    if (p_) host().memory->taggedFree(std::exchange(p_, nullptr));
    size_ = 0;
}

RowArray RowArray::zeroed(int32_t rows) {
    RowArray a;
    if (rows < 0) return a;
    // Zero rows still get a one-entry array, so an empty picture can be told from a failed
    // allocation.
    a.rows_ = static_cast<unsigned char **>(host().memory->calloc(rows > 0 ? size_t(rows) : 1, sizeof(unsigned char *)));
    a.count_ = a.rows_ ? rows : 0;
    return a;
}
RowArray &RowArray::operator=(RowArray &&other) noexcept {
    if (this != &other) {
        reset();
        rows_ = std::exchange(other.rows_, nullptr);
        count_ = other.count_;
    }
    return *this;
}
bool RowArray::resize(int32_t rows) {
    if (rows < 0) return false;
    RowArray bigger = zeroed(rows);
    if (!bigger) return false;
    const int32_t kept = count_ < rows ? count_ : rows;
    // Moved rows are nulled in the old array; rows past kept stay there and are freed with it by
    // the assignment below.
    for (int32_t i = 0; i < kept; ++i) bigger.rows_[i] = std::exchange(rows_[i], nullptr);
    *this = std::move(bigger);
    return true;
}

bool RowArray::reserve(int32_t rows, int32_t most) {
    if (rows_ && rows <= count_) return true;
    const int32_t doubled = count_ > most / 2 ? most : 2 * count_;
    // The first array has exactly `rows` entries. Later, with most = 100, growing from 40 to 41
    // rows gives 80 entries, and from 60 to 61 gives 100.
    const int32_t wanted = std::max(rows, rows_ ? doubled : rows);
    return rows_ ? resize(wanted) : bool(*this = zeroed(wanted));
}

void RowArray::reset() {
    if (!rows_) return;
    for (int32_t i = 0; i < count_; ++i)
        if (rows_[i]) host().memory->free(rows_[i]);
    host().memory->free(std::exchange(rows_, nullptr));
    count_ = 0;
}

}  // namespace vek

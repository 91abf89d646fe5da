// Owners of host memory: each releases its block in its destructor unless ownership is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/host.h"

namespace vek {

// A four-character tag, first character in the most significant byte ("GIFc" -> 0x47494663).
constexpr uint32_t tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

// Products of sizes from files or callers, in 64 bits; nullopt when negative or beyond limit.
std::optional<size_t> checkedProduct(int64_t a, int64_t b, int64_t c = 1, int64_t d = 1);

// A block from the host allocator (ruxSystem_vekMalloc/Calloc); handed to callers by release().
class HostBlock {
public:
    HostBlock() = default;
    static HostBlock alloc(size_t bytes);
    static HostBlock zeroed(size_t count, size_t size);
    // Takes over a block that a reader or a conversion handed over (null gives an empty owner).
    static HostBlock adopt(void *block) { return HostBlock(block); }
    HostBlock(HostBlock &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    HostBlock &operator=(HostBlock &&other) noexcept;
    HostBlock(const HostBlock &) = delete;
    HostBlock &operator=(const HostBlock &) = delete;
    ~HostBlock() { reset(); }

    explicit operator bool() const { return p_ != nullptr; }
    unsigned char *data() const { return static_cast<unsigned char *>(p_); }
    template <class T>
    T *as() const { return static_cast<T *>(p_); }
    void *release() { return std::exchange(p_, nullptr); }
    void reset();

private:
    explicit HostBlock(void *p) : p_(p) {}
    void *p_ = nullptr;
};

// A host block that a reader fills from its start and that grows (doubling, zeroed, keeping its
// bytes) as the data deliver, so that a file whose data end early costs only what it delivered.
// release() hands over a block of the final size (grown to it first; null when that fails).
class GrowingBlock {
public:
    explicit GrowingBlock(size_t finalBytes) : final_(finalBytes) {}
    // Room for the first `bytes` bytes (at most the final size); false when it cannot be had.
    bool reserve(size_t bytes);
    unsigned char *data() const { return block_.data(); }
    size_t capacity() const { return capacity_; }
    void *release() { return reserve(final_) ? block_.release() : nullptr; }

private:
    HostBlock block_;
    size_t capacity_ = 0;
    size_t final_;
};

// Scratch memory for one call, from the host's tagged allocator.
class Scratch {
public:
    Scratch() = default;
    static Scratch tagged(uint32_t tag, size_t bytes);
    static Scratch zeroed(uint32_t tag, size_t bytes);
    Scratch(Scratch &&other) noexcept : p_(std::exchange(other.p_, nullptr)), size_(other.size_) {}
    Scratch &operator=(Scratch &&other) noexcept;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { reset(); }

    explicit operator bool() const { return p_ != nullptr; }
    unsigned char *data() const { return static_cast<unsigned char *>(p_); }
    template <class T>
    T *as() const { return static_cast<T *>(p_); }
    size_t size() const { return size_; }
    void reset();

private:
    Scratch(void *p, size_t n) : p_(p), size_(n) {}
    void *p_ = nullptr;
    size_t size_ = 0;
};

// A row-pointer image (pack-byte or run-length bitmap rows) under construction: the pointer array
// comes from ruxSystem_vekCalloc, each row from ruxSystem_vekMalloc; all are released unless
// release() hands the array over.
class RowArray {
public:
    RowArray() = default;
    static RowArray zeroed(int32_t rows);
    RowArray(RowArray &&other) noexcept
        : rows_(std::exchange(other.rows_, nullptr)), count_(other.count_) {}
    RowArray &operator=(RowArray &&other) noexcept;
    RowArray(const RowArray &) = delete;
    RowArray &operator=(const RowArray &) = delete;
    ~RowArray() { reset(); }

    explicit operator bool() const { return rows_ != nullptr; }
    unsigned char **rows() const { return rows_; }
    unsigned char *&operator[](int32_t i) const { return rows_[i]; }
    int32_t size() const { return count_; }
    // Moves the rows into an array of `rows` entries (more: null rows added; fewer: the rows past
    // the end released). False, with the array unchanged, when the new array cannot be allocated.
    bool resize(int32_t rows);
    // Room for at least `rows` rows, growing by doubling up to `most` (a picture's height), so
    // that rows delivered one by one cost linear copying. False when it cannot be had.
    bool reserve(int32_t rows, int32_t most);
    void **release() { return reinterpret_cast<void **>(std::exchange(rows_, nullptr)); }
    void reset();

private:
    unsigned char **rows_ = nullptr;
    int32_t count_ = 0;
};

}  // namespace vek

// Deterministic inputs and the benchmarked operations, each reduced to a 64-bit FNV-1a hash of
// everything it produces. The golden-output test runs them on small pictures, the comparison
// program on the benchmark pictures; a faster build must give every hash unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vek::golden {

using Bytes = std::vector<uint8_t>;

// FNV-1a, 64 bits; `h` continues an earlier hash.
inline constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;
uint64_t fnv1a(const void *data, size_t n, uint64_t h = kFnvStart);
inline uint64_t fnv1a(const Bytes &b, uint64_t h = kFnvStart) { return fnv1a(b.data(), b.size(), h); }

// Row-planar RGB like a photograph: smooth gradients, edges, flat areas and a little noise.
Bytes photo(int width, int height);
// A byte map like a scanned drawing: flat patches (runs) beside soft gradients with noise.
Bytes drawing(int width, int height);
// A bitmap ((width + 7) / 8 bytes a row): lines, filled shapes and scattered dots.
Bytes bitmap(int width, int height);

Bytes readWholeFile(const std::string &path);
bool writeWholeFile(const std::string &path, const Bytes &bytes);

// One benchmarked operation on the inputs above of the given size. Files are made in `dir`.
// Returns the hash of its outputs, or 0 when the operation failed.
struct Operation {
    const char *name;
    uint64_t (*run)(int width, int height, const std::string &dir);
};
std::span<const Operation> operations();
const Operation *findOperation(const std::string &name);

}  // namespace vek::golden

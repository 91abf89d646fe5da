// Notes the largest block any read asks of the host while it is installed: the check that a small
// file claiming a huge picture costs no more memory than the file could fill.
#pragma once

#include <algorithm>
#include <cstddef>

#include "tests/support/test_support.h"

namespace vek::test {

class LargestRequest final : public ForwardingMemory {
public:
    size_t largest = 0;
    void *malloc(size_t n) override { return note(n), base().malloc(n); }
    void *calloc(size_t c, size_t n) override { return note(c * n), base().calloc(c, n); }
    void *taggedMalloc(size_t n, uint32_t t) override { return note(n), base().taggedMalloc(n, t); }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override { return note(c * n), base().taggedCalloc(c, n, t); }

private:
    void note(size_t n) { largest = std::max(largest, n); }
};

}  // namespace vek::test

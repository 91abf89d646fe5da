// Checks shared by the readers' tests of files other programs write: the largest block a read
// asks for, and files made by a peer's command line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "tests/support/test_support.h"

namespace vek::test {

// Notes the largest block any read asks of the host while it is installed: the check that a small
// file claiming a huge picture costs no more memory than the file could fill.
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

// Runs a peer's command line whose "{out}" stands for a file `name` in dir; the file's path, or
// empty when the command failed.
inline std::string writtenBy(const TempDir &dir, const std::string &name, const std::string &command) {
    const std::string out = dir.path(name);
    std::string line = command;
    line.replace(line.find("{out}"), 5, shellQuote(out));
    return run(line + " 2>/dev/null") == 0 ? out : std::string();
}

}  // namespace vek::test

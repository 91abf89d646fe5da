// Checks shared by the readers' tests of files other programs write: the largest block a read
// asks for, and files made by a peer's command line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "tests/support/test_support.h"

namespace vek::test {

// Runs a peer's command line whose "{out}" stands for a file `name` in dir; the file's path, or
// empty when the command failed.
inline std::string writtenBy(const TempDir &dir, const std::string &name, const std::string &command) {
    const std::string out = dir.path(name);
    std::string line = command;
    line.replace(line.find("{out}"), 5, shellQuote(out));
    return run(line + " 2>/dev/null") == 0 ? out : std::string();
}

}  // namespace vek::test

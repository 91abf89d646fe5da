// What every fuzz target does with one input: it is written to a file and read through every read
// entry point that applies to the target's file type, the picture API's from the file and from
// memory included, once to the end and once with a stop at a poll chosen by the input's last
// byte; afterwards the host must hold no block the reads took.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::fuzz {

// Type code of the target, or -1 for the content probes (type from the file alone).
int runInput(int type, const uint8_t *data, size_t size);

}  // namespace vek::fuzz

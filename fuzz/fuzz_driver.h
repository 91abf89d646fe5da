// What every fuzz target does with one input: it is written to a file and read through every read
// entry point that applies to the target's file type, the picture API's from the file and from
// memory included, once to the end and once with a stop at a poll chosen by the input's last
// byte; afterwards the host must hold no block the reads took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vek::fuzz {

// Type code of the target, or -1 for the content probes (type from the file alone).
int runInput(int type, const uint8_t *data, size_t size);

// What one read answered: the entry point's name and its status (the row-file handle's open and
// rows theirs).
using Seen = std::function<void(const char *entry, int status)>;

// The reads runInput makes of a target's input, without a stop, each status given to `seen`; type
// -1 reads through every entry point with the type found from the file. False when the input
// cannot be written.
bool readInput(int type, const uint8_t *data, size_t size, const Seen &seen);

}  // namespace vek::fuzz

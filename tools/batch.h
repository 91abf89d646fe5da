// Many files at once: each conversion in a worker process of its own (the library keeps
// per-process state, so parallelism is by process), at most `jobs` at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vektool {

struct BatchItem {
    std::string input, output;
    int type;             // the output type
    std::string refusal;  // not empty: the item is not converted, for this reason
};

// Runs work(item) for every item in worker processes and prints one line per file (its
// messages, the refusal, or "IN -> OUT" when it succeeded) and a summary. A failed file does not
// stop the others; Ctrl-C starts no more and waits for the running ones to stop, and the summary
// then tells how many files were converted, failed and left (a second Ctrl-C still prints it).
// The exit status: 0 when every file was converted, 1 when one failed, 128 + the signal when
// interrupted.
int runBatch(const std::vector<BatchItem> &items, int jobs, const std::function<int(const BatchItem &)> &work);

}  // namespace vektool

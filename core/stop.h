// Asking the caller's stop function whether to go on.
#pragma once

#include "vekimage/types.h"

namespace vek {

// What an operation returns when the stop function ended it; each reader's and writer's contract
// names one rule, which the codec states once (constexpr OnStop kOnStop = ...).
enum class OnStop {
    Aborted,  // IMAGE_ERR_ABORTED
    Answer,   // the stop function's own answer
    One,      // 1
};
constexpr int stopStatus(OnStop rule, int answer) {
    return rule == OnStop::Aborted ? IMAGE_ERR_ABORTED : rule == OnStop::One ? 1 : answer;
}

// Plain polling (0, 0): the answer of the stop function, 0 for identifier 0 (no host call).
int pollStop(int stopFunction);
// Progress polling (total, index).
int pollStop(int stopFunction, int total, int index);

class StopPoll {
public:
    explicit StopPoll(int stopFunction) : stop_(stopFunction) {}
    int plain() const { return stop_ ? pollStop(stop_) : 0; }
    int progress(int total, int index) const { return stop_ ? pollStop(stop_, total, index) : 0; }
    int identifier() const { return stop_; }

private:
    int stop_;
};

}  // namespace vek

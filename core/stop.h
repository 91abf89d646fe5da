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

// A C callback of the picture API: (context, total, index) -> nonzero to stop.
using StopCallback = int (*)(void *context, int total, int index);

// The caller's stop: a host-language function identifier (the plug-in interface) or a C callback
// with its context (the picture API); neither means "never stop".
class StopPoll {
public:
    StopPoll() = default;
    // Implicit, so that the plug-in entry points' identifiers reach whatever takes a poll.
    StopPoll(int stopFunction) : stop_(stopFunction) {}  // NOLINT(google-explicit-constructor)
    StopPoll(StopCallback callback, void *context) : callback_(callback), context_(context) {}
    int plain() const { return callback_ ? callback_(context_, 0, 0) : stop_ ? pollStop(stop_) : 0; }
    int progress(int total, int index) const {
        return callback_ ? callback_(context_, total, index) : stop_ ? pollStop(stop_, total, index) : 0;
    }
    // The host-language identifier (0 for a callback or none).
    int identifier() const { return stop_; }
    bool active() const { return stop_ != 0 || callback_ != nullptr; }

private:
    int stop_ = 0;
    StopCallback callback_ = nullptr;
    void *context_ = nullptr;
};

}  // namespace vek

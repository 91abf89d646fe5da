// Asking the caller's stop function whether to go on.
#pragma once

namespace vek {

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

// How long a caller stood at the Error 70 prompt: from the first refusal of
// an operation to the first screen after it that is no refusal (the
// operation went through). Real time, for the run's report.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace stress {

class RetryWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // The caller sees the retry prompt.
  void Refused(Clock::time_point now) {
    if (!since_) since_ = now;
  }
  // The caller sees anything else: a refusal streak, if any, is over.
  void Through(Clock::time_point now) {
    if (!since_) return;
    longest_ = std::max(longest_, std::chrono::duration<double>(now - *since_).count());
    since_.reset();
  }
  double longestSeconds() const { return longest_; }

 private:
  std::optional<Clock::time_point> since_;
  double longest_ = 0;
};

}  // namespace stress

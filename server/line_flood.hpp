#pragma once

#include <chrono>
#include <optional>

// A line on standard error for something that can happen in a flood, as an accept does that fails
// for as long as the process has no descriptor left: the first time is said at once, the times
// within the next interval are counted, and their count is said once the interval is over.
namespace zorvane::server {

class LineFlood {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LineFlood(Clock::duration interval) : interval_(interval) {}

  // It happened now: true when it is to be said at once, false when it is counted.
  bool say_now(Clock::time_point now) {
    if (counted_ == 0 && (!last_said_ || now - *last_said_ >= interval_)) {
      last_said_ = now;
      return true;
    }
    ++counted_;
    return false;
  }

  // When the counted times are to be said; none when none are counted.
  [[nodiscard]] std::optional<Clock::time_point> counted_due() const {
    if (counted_ == 0) {
      return std::nullopt;
    }
    return *last_said_ + interval_;
  }

  // The times counted, said now: the interval starts again.
  int take_counted(Clock::time_point now) {
    const int counted = counted_;
    counted_ = 0;
    last_said_ = now;
    return counted;
  }

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_said_;
  int counted_ = 0;
};

}  // namespace zorvane::server

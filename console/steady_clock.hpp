#pragma once

#include <chrono>

#include "platform.hpp"

namespace zorvane {

// Real time, counted in timer cycles from the moment the clock was made.
class SteadyClock final : public Clock {
 public:
  SteadyClock() : epoch_(std::chrono::steady_clock::now()) {}

  [[nodiscard]] Instant now() const override {
    return to_timer_cycles(std::chrono::steady_clock::now() - epoch_);
  }
  [[nodiscard]] std::chrono::steady_clock::time_point to_steady(Instant at) const {
    return epoch_ +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(to_nanoseconds(at));
  }

 private:
  std::chrono::steady_clock::time_point epoch_;
};

}  // namespace zorvane

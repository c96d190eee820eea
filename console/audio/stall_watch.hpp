#pragma once

#include <cstdint>

#include "../platform.hpp"

namespace zorvane {

// Tells a dead audio device from a live one by its sample count. A playing device renders all
// the time, silence included, so two looks far enough apart always see the count move; a device
// whose count stands still for longer than the limit has stopped, whatever it says of itself.
// A device at rest takes nothing by design: the watch starts afresh when it plays again.
class StallWatch {
 public:
  explicit StallWatch(TimerCycles limit) : limit_(limit) {}

  // Takes one look at the count; true once it has stood still for longer than the limit.
  bool stalled(std::int64_t rendered_samples, Instant now) {
    if (!seen_ || rendered_samples != last_count_) {
      seen_ = true;
      last_count_ = rendered_samples;
      last_move_ = now;
    }
    return now - last_move_ > limit_;
  }

  void restart() { seen_ = false; }

  // When the count was first seen at its present value: what the device had played stops there.
  [[nodiscard]] Instant last_move() const { return last_move_; }

 private:
  TimerCycles limit_;
  bool seen_ = false;
  std::int64_t last_count_ = 0;
  Instant last_move_{0};
};

}  // namespace zorvane

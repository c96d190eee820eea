#pragma once

#include "platform.hpp"

namespace zorvane {

// Keeps a tone's timing without sound, for machines with no audio device: the program waits
// for tones exactly as long as it would if they were heard.
class SilentTonePlayer final : public TonePlayer {
 public:
  explicit SilentTonePlayer(const Clock& clock) : clock_(clock) {}

  void start(const Tone& tone) override {
    const Instant now = clock_.now();
    end_ = (end_ > now ? end_ : now) + tone.length();
  }
  [[nodiscard]] TimerCycles time_left() const override {
    const TimerCycles left = end_ - clock_.now();
    return left > TimerCycles::zero() ? left : TimerCycles::zero();
  }
  void stop() override { end_ = clock_.now(); }

 private:
  const Clock& clock_;
  Instant end_{0};
};

}  // namespace zorvane

#pragma once

#include <algorithm>
#include <optional>

#include "platform.hpp"

namespace zorvane {

// Keeps the tones' timing without sound, for machines with no audio device: the program waits
// for tones exactly as long as it would if they were heard.
class SilentTonePlayer final : public TonePlayer {
 public:
  explicit SilentTonePlayer(const Clock& clock) : clock_(clock) {}

  // Goes on with tones that were sounding elsewhere: the last one ends at last_end, and one
  // queued behind another takes over at queued_start.
  SilentTonePlayer(const Clock& clock, std::optional<Instant> queued_start, Instant last_end)
      : clock_(clock), queued_start_(queued_start), last_end_(last_end) {}

  void queue(const Tone& tone) override { queue_after(TimerCycles::zero(), tone); }
  // A tone that, unless it follows another, begins only after a lead of silence.
  void queue_after(TimerCycles lead, const Tone& tone) {
    const Instant now = clock_.now();
    queued_start_.reset();
    if (last_end_ > now) {
      queued_start_ = last_end_;
    }
    last_end_ = std::max(last_end_, now + lead) + tone.length();
  }
  [[nodiscard]] TimerCycles time_until_queued_starts() const override {
    if (!queued_start_) {
      return TimerCycles::zero();
    }
    return std::max(TimerCycles::zero(), *queued_start_ - clock_.now());
  }
  void withdraw_queued() override {
    if (!queued_start_) {
      return;
    }
    const Instant now = clock_.now();
    last_end_ = *queued_start_ >= now ? *queued_start_ : std::min(last_end_, now);
    queued_start_.reset();
  }
  void stop() override {
    last_end_ = std::min(last_end_, clock_.now());
    queued_start_.reset();
  }

  // How long until every tone handed over has run out.
  [[nodiscard]] TimerCycles time_left() const {
    return std::max(TimerCycles::zero(), last_end_ - clock_.now());
  }
  // Where the last tone handed over ends, or ended.
  [[nodiscard]] Instant last_end() const { return last_end_; }
  // Where the tone queued behind another takes over; none when no tone waits behind another.
  [[nodiscard]] std::optional<Instant> queued_start() const { return queued_start_; }

 private:
  const Clock& clock_;
  std::optional<Instant> queued_start_;
  Instant last_end_{0};
};

}  // namespace zorvane

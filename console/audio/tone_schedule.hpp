#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../platform.hpp"
#include "square_wave.hpp"

namespace zorvane {

// The tones of one audio stream, kept in the stream's own time: the count of samples rendered
// so far. A tone that follows another is laid at that one's end sample, so the two sound as one
// unbroken wave whatever the device's buffering. Not thread-safe: the device's lock guards it.
class ToneSchedule {
 public:
  // join_lead_samples: how far ahead of the renderer the next tone must be known to be laid
  // right behind the last; time_left runs out that much early to leave room for it.
  ToneSchedule(int rate_hz, std::int64_t join_lead_samples);

  // Lays the tone at the last tone's end if that end is not rendered yet, else at the next
  // sample to render.
  void start(const Tone& tone);
  // Cuts the sounding tone at the next sample to render and drops any that has not begun.
  void stop();
  // Renders the next out.size() samples of the stream into out.
  void render(std::span<float> out);

  // Samples from the next one to render to the last tone's end; zero when silent.
  [[nodiscard]] std::int64_t samples_left() const;
  // What is left of the tones, less the join lead, on the stream's clock.
  [[nodiscard]] TimerCycles time_left() const;
  [[nodiscard]] std::int64_t rendered_samples() const { return rendered_samples_; }
  [[nodiscard]] int rate_hz() const { return rate_hz_; }
  [[nodiscard]] const std::vector<PlacedTone>& placed_tones() const { return tones_; }

 private:
  int rate_hz_;
  std::int64_t join_lead_samples_;
  std::int64_t rendered_samples_ = 0;
  std::int64_t last_end_sample_ = 0;
  std::vector<PlacedTone> tones_;  // in order; at most the sounding one and the one behind it
};

}  // namespace zorvane

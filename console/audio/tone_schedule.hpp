#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "../platform.hpp"
#include "square_wave.hpp"

namespace zorvane {

// The tones of one audio stream, kept in the stream's own time: the count of samples rendered
// so far. A tone queued while another sounds is laid at that one's end sample, so the two sound
// as one unbroken wave whatever the device's buffering. Not thread-safe: the device's lock
// guards it.
class ToneSchedule {
 public:
  // linger_samples: how long the stream runs on in silence after the last tone before the
  // device may rest. wake_lead_samples: the silence a tone that wakes a resting device begins
  // with, which a sound server may drop while it starts playing again.
  ToneSchedule(int rate_hz, std::int64_t linger_samples, std::int64_t wake_lead_samples = 0);

  // Lays the tone at the last tone's end if that end is not rendered yet, else at the next
  // sample to render.
  void queue(const Tone& tone);
  // Takes back the tone queued behind another: dropped if none of it is rendered yet, else cut
  // at the next sample to render.
  void withdraw_queued();
  // Cuts the sounding tone at the next sample to render and drops any that has not begun.
  void stop();
  // The device asks for more samples, which it does once it has played what it was given: all
  // rendered so far counts as played.
  void device_asks();
  // Renders the next out.size() samples of the stream into out, for a device that asked.
  void render(std::span<float> out);

  // Nothing left to play and the linger over: the device may rest until the next tone.
  [[nodiscard]] bool at_rest() const;
  // Samples still to render before the tone queued behind another takes over: up to the end
  // sample of the one before, where the two join. Zero when no tone waits behind another.
  [[nodiscard]] std::int64_t samples_until_queued_starts() const;
  // Samples from the next one to render to the last tone's end; zero when silent.
  [[nodiscard]] std::int64_t samples_left() const;
  // Samples from the last one played to the last tone's end.
  [[nodiscard]] std::int64_t samples_left_to_play() const;
  [[nodiscard]] std::int64_t rendered_samples() const { return rendered_samples_; }
  [[nodiscard]] std::int64_t played_samples() const { return played_samples_; }
  [[nodiscard]] const std::vector<PlacedTone>& placed_tones() const { return tones_; }

 private:
  int rate_hz_;
  std::int64_t linger_samples_;
  std::int64_t wake_lead_samples_;
  std::int64_t rendered_samples_ = 0;
  std::int64_t played_samples_ = 0;
  std::int64_t last_end_sample_ = 0;
  std::optional<std::int64_t> queued_start_sample_;  // a tone laid behind another begins here
  std::vector<PlacedTone> tones_;  // in order; at most the sounding one and the one behind it
};

}  // namespace zorvane

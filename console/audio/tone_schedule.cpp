#include "tone_schedule.hpp"

#include <algorithm>

namespace zorvane {

ToneSchedule::ToneSchedule(int rate_hz, std::int64_t join_lead_samples)
    : rate_hz_(rate_hz), join_lead_samples_(join_lead_samples) {}

void ToneSchedule::start(const Tone& tone) {
  const std::int64_t start_sample = std::max(last_end_sample_, rendered_samples_);
  const std::int64_t end_sample = start_sample + tone_length_samples(tone, rate_hz_);
  tones_.push_back(PlacedTone{tone, start_sample, end_sample});
  last_end_sample_ = end_sample;
}

void ToneSchedule::stop() {
  std::erase_if(tones_, [this](const PlacedTone& placed) {
    return placed.start_sample >= rendered_samples_;
  });
  for (PlacedTone& placed : tones_) {
    placed.end_sample = std::min(placed.end_sample, rendered_samples_);
  }
  last_end_sample_ = std::min(last_end_sample_, rendered_samples_);
}

void ToneSchedule::render(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0F);
  for (const PlacedTone& placed : tones_) {
    add_square_wave(placed, rate_hz_, rendered_samples_, out);
  }
  rendered_samples_ += static_cast<std::int64_t>(out.size());
  // A tone is done once its end sample, the middle of its last edge, is rendered.
  std::erase_if(tones_,
                [this](const PlacedTone& placed) { return placed.end_sample < rendered_samples_; });
}

std::int64_t ToneSchedule::samples_left() const {
  return std::max<std::int64_t>(0, last_end_sample_ - rendered_samples_);
}

TimerCycles ToneSchedule::time_left() const {
  const std::int64_t left = std::max<std::int64_t>(0, samples_left() - join_lead_samples_);
  return samples_to_timer_cycles(left, rate_hz_);
}

}  // namespace zorvane

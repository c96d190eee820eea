/*
 * Keeps each tone as a pair of absolute sample numbers, with rendered_samples_ as the present.
 * Queueing, withdrawing and stopping only edit that list and last_end_sample_; render draws the
 * list into the next buffer and then advances the count. Samples already rendered can't be taken
 * back, so a cut lands at rendered_samples_ at the earliest.
 */
#include "tone_schedule.hpp"

#include <algorithm>

namespace zorvane {

ToneSchedule::ToneSchedule(int rate_hz, std::int64_t linger_samples, std::int64_t wake_lead_samples)
    : rate_hz_(rate_hz), linger_samples_(linger_samples), wake_lead_samples_(wake_lead_samples) {}

void ToneSchedule::queue(const Tone& tone) {
  // The end sample is the middle of the last tone's fall, and the new tone rises on that same
  // sample. It waits behind the last one while more than that sample is still to render.
  const bool behind_another = last_end_sample_ > rendered_samples_;
  // Asked before the push below, because at_rest is false once tones_ holds a tone.
  const std::int64_t wake_lead = at_rest() ? wake_lead_samples_ : 0;
  const std::int64_t start_sample =
      behind_another ? last_end_sample_ : rendered_samples_ + wake_lead;
  // With 1000 samples rendered, a last end of 1500 and a length of 480, the tone runs from 1500 to
  // 1980.
  const std::int64_t end_sample = start_sample + tone_length_samples(tone, rate_hz_);
  tones_.push_back(PlacedTone{tone, start_sample, end_sample});
  last_end_sample_ = end_sample;
  queued_start_sample_.reset();
  if (behind_another) {
    queued_start_sample_ = start_sample;
  }
}

void ToneSchedule::withdraw_queued() {
  // render erases finished tones without clearing the queued start, so it can outlive its tone.
  if (!queued_start_sample_ || tones_.empty()) {
    queued_start_sample_.reset();
    return;
  }
  PlacedTone& queued = tones_.back();
  if (queued.start_sample >= rendered_samples_) {
    // The end goes back to the join, where the tone before still stops and the next one can be
    // laid.
    last_end_sample_ = queued.start_sample;
    tones_.pop_back();
  } else {
    queued.end_sample = std::min(queued.end_sample, rendered_samples_);
    last_end_sample_ = std::min(last_end_sample_, rendered_samples_);
  }
  queued_start_sample_.reset();
}

void ToneSchedule::stop() {
  std::erase_if(tones_, [this](const PlacedTone& placed) {
    return placed.start_sample >= rendered_samples_;
  });
  for (PlacedTone& placed : tones_) {
    placed.end_sample = std::min(placed.end_sample, rendered_samples_);
  }
  // An end already past stays where it is, so stopping in silence does not start the linger again.
  last_end_sample_ = std::min(last_end_sample_, rendered_samples_);
  queued_start_sample_.reset();
}

void ToneSchedule::device_asks() { played_samples_ = rendered_samples_; }

void ToneSchedule::render(std::span<float> out) {
  // Must come before the count advances: a 256-sample buffer asked for at 1024 leaves 1024 played
  // and 1280 rendered.
  device_asks();
  std::fill(out.begin(), out.end(), 0.0F);
  for (const PlacedTone& placed : tones_) {
    add_square_wave(placed, rate_hz_, rendered_samples_, out);
  }
  rendered_samples_ += static_cast<std::int64_t>(out.size());
  // A tone is done once its end sample, the middle of its last edge, is rendered.
  std::erase_if(tones_,
                [this](const PlacedTone& placed) { return placed.end_sample < rendered_samples_; });
}

bool ToneSchedule::at_rest() const {
  // A tone whose end sample is the next to render is still in tones_, so that last half-level
  // sample is drawn before any rest.
  return tones_.empty() && rendered_samples_ >= last_end_sample_ + linger_samples_;
}

std::int64_t ToneSchedule::samples_until_queued_starts() const {
  if (!queued_start_sample_) {
    return 0;
  }
  return std::max<std::int64_t>(0, *queued_start_sample_ - rendered_samples_);
}

std::int64_t ToneSchedule::samples_left() const {
  return std::max<std::int64_t>(0, last_end_sample_ - rendered_samples_);
}

std::int64_t ToneSchedule::samples_left_to_play() const {
  return std::max<std::int64_t>(0, last_end_sample_ - played_samples_);
}

}  // namespace zorvane

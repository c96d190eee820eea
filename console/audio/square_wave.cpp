#include "square_wave.hpp"

#include <algorithm>

namespace zorvane {

namespace {

// Splits the product so that it cannot overflow on long spans: whole seconds, then the rest.
std::int64_t scale_rounded(std::int64_t count, std::int64_t from_hz, std::int64_t to_hz) {
  const std::int64_t whole = count / from_hz;
  const std::int64_t rest = count % from_hz;
  return whole * to_hz + (rest * to_hz + from_hz / 2) / from_hz;
}

std::int64_t scale_up(std::int64_t count, std::int64_t from_hz, std::int64_t to_hz) {
  const std::int64_t whole = count / from_hz;
  const std::int64_t rest = count % from_hz;
  return whole * to_hz + (rest * to_hz + from_hz - 1) / from_hz;
}

// The wave's phase is counted exactly, in units of 1 / (2 x 1193182) of a sample: a sample is
// 2 x 1193182 units and half a period is divisor x rate units, both whole numbers, so edges
// never drift however long a tone lasts.
class WavePhase {
 public:
  WavePhase(int divisor, int rate_hz)
      : half_period_units_(static_cast<std::int64_t>(divisor) * rate_hz),
        period_units_(2 * half_period_units_) {}

  // An edge closer than one sample to the next would need more than one correction per sample;
  // such a pitch is above half the sample rate and cannot be drawn.
  [[nodiscard]] bool drawable() const { return half_period_units_ > sample_units; }

  struct Place {
    float level = 1.0F;       // +1 on the high half of the period, -1 on the low half
    double since_edge = 0.0;  // samples since the last edge, at or before this sample
    double until_edge = 0.0;  // samples to the next edge, after this sample
  };

  // Where sample number offset (counted from the tone's start) stands in the wave.
  [[nodiscard]] Place at(std::int64_t offset) const {
    const std::int64_t phase = (offset % period_units_) * sample_units % period_units_;
    const bool high = phase < half_period_units_;
    const std::int64_t since = high ? phase : phase - half_period_units_;
    return Place{high ? 1.0F : -1.0F, static_cast<double>(since) / sample_units,
                 static_cast<double>(half_period_units_ - since) / sample_units};
  }

 private:
  static constexpr std::int64_t sample_units = 2 * timer_hz;
  std::int64_t half_period_units_;
  std::int64_t period_units_;
};

// The polynomial band-limited step: how much of an edge d samples away (0 <= d) is still to
// come, as a share of the edge's half-height; nothing from one sample on.
float edge_residual(double d) {
  if (d >= 1.0) {
    return 0.0F;
  }
  const double rest = 1.0 - d;
  return static_cast<float>(rest * rest);
}

// Inside the tone: the level, softened by the edges less than a sample away on either side.
float inner_sample(const WavePhase::Place& place) {
  return place.level * (1.0F - edge_residual(place.since_edge) - edge_residual(place.until_edge));
}

// On end_sample: the middle of the fall to silence, plus what remains of an edge just before.
float end_sample(const WavePhase::Place& place) {
  if (place.since_edge == 0.0) {
    // An edge that falls on the end itself never happens: the wave stopped at the level before.
    return -place.level * 0.5F;
  }
  return place.level * (0.5F - edge_residual(place.since_edge));
}

}  // namespace

std::int64_t tone_length_samples(const Tone& tone, int rate_hz) {
  return scale_rounded(tone.length().count(), timer_hz, rate_hz);
}

TimerCycles samples_to_timer_cycles(std::int64_t samples, int rate_hz) {
  return TimerCycles{scale_up(samples, rate_hz, timer_hz)};
}

void add_square_wave(const PlacedTone& placed, int rate_hz, std::int64_t first_sample,
                     std::span<float> out) {
  const WavePhase wave(placed.tone.divisor, rate_hz);
  if (!wave.drawable() || placed.end_sample <= placed.start_sample) {
    return;
  }
  const std::int64_t stream_end = first_sample + static_cast<std::int64_t>(out.size());
  const std::int64_t from = std::max(placed.start_sample, first_sample);
  const std::int64_t to = std::min(placed.end_sample + 1, stream_end);
  for (std::int64_t n = from; n < to; ++n) {
    const std::int64_t offset = n - placed.start_sample;
    float value = 0.5F;  // the middle of the rise out of silence
    if (n == placed.end_sample) {
      value = end_sample(wave.at(offset));
    } else if (offset > 0) {
      value = inner_sample(wave.at(offset));
    }
    out[static_cast<std::size_t>(n - first_sample)] += tone_amplitude * value;
  }
}

}  // namespace zorvane

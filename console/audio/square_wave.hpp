#pragma once

#include <cstdint>
#include <span>

#include "../platform.hpp"

// The speaker's square wave, drawn sample by sample into a stream of float samples.
namespace zorvane {

// A square wave sounds far louder than a sine of the same peak; a quarter of full scale is a
// beep, not a blast.
inline constexpr float tone_amplitude = 0.25F;

// A tone's length on a stream: its time in seconds times the sample rate, to the nearest sample.
[[nodiscard]] std::int64_t tone_length_samples(const Tone& tone, int rate_hz);

// The same conversion the other way, rounded up so that a wait of this length is never short.
[[nodiscard]] TimerCycles samples_to_timer_cycles(std::int64_t samples, int rate_hz);

// A tone laid on a stream of samples: it rises at start_sample, high first, and falls back to
// silence at end_sample. Both ends are band-limited steps like the wave's own edges, centred on
// those samples: a lone tone touches start_sample to end_sample inclusive, with half its level
// on each of the two, and a tone laid at another's end_sample joins it as one unbroken wave.
struct PlacedTone {
  Tone tone;
  std::int64_t start_sample = 0;
  std::int64_t end_sample = 0;
};

// Adds the tone's wave to out, whose first element is the stream's sample first_sample. A pitch
// at or above half the sample rate cannot be drawn at all and adds nothing.
void add_square_wave(const PlacedTone& placed, int rate_hz, std::int64_t first_sample,
                     std::span<float> out);

}  // namespace zorvane

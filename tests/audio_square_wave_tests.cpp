// The generator on its own: the program's three tones rendered to memory.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio_test_kit.hpp"
#include "console/audio/square_wave.hpp"
#include "console/console.hpp"

namespace zorvane {
namespace {

using audio_test::first_sounding;
using audio_test::last_sounding;
using audio_test::measure_two_tones;
using audio_test::peak;
using audio_test::pitch_hz;
using audio_test::unbroken;

constexpr int rate_hz = 48000;
constexpr std::int64_t lead_in = 100;  // silence before a tone in the rendered buffers

Tone program_tone(int frequency_hz, double duration_ticks) {
  const ToneCommand command = tone_command(frequency_hz, duration_ticks);
  EXPECT_EQ(command.kind, ToneCommand::Kind::play);
  return command.tone;
}

std::vector<float> render(const std::vector<PlacedTone>& tones, std::int64_t length) {
  std::vector<float> samples(static_cast<std::size_t>(length), 0.0F);
  for (const PlacedTone& placed : tones) {
    add_square_wave(placed, rate_hz, 0, samples);
  }
  return samples;
}

PlacedTone placed_at(const Tone& tone, std::int64_t start_sample) {
  return PlacedTone{tone, start_sample, start_sample + tone_length_samples(tone, rate_hz)};
}

struct ProgramTone {
  int frequency_hz = 0;
  double duration_ticks = 0;
  double sounding_hz = 0;  // 1193182 / floor(1193180 / frequency)
  double length_ms = 0;
  std::int64_t length_samples = 0;  // length_ms at 48 kHz, to the nearest sample
};

class ProgramTones : public ::testing::TestWithParam<ProgramTone> {};

// Exact to the sample: a tone's length is its time times the rate, rounded to the nearest
// sample, counted from the middle of its rise to the middle of its fall.
TEST_P(ProgramTones, PitchAndLengthToTheSample) {
  const ProgramTone& expected = GetParam();
  const Tone tone = program_tone(expected.frequency_hz, expected.duration_ticks);
  const std::int64_t length = tone_length_samples(tone, rate_hz);
  EXPECT_EQ(length, expected.length_samples);
  EXPECT_EQ(length, std::llround(static_cast<double>(tone.periods) * 2048.0 / timer_hz * rate_hz));
  EXPECT_NEAR(static_cast<double>(tone.length().count()) / timer_hz * 1000.0, expected.length_ms,
              0.05);

  const std::vector<float> samples = render({placed_at(tone, lead_in)}, length + 2 * lead_in);
  EXPECT_EQ(first_sounding(samples), lead_in);
  EXPECT_EQ(last_sounding(samples), lead_in + length);
  EXPECT_FLOAT_EQ(samples[lead_in], tone_amplitude / 2) << "the middle of the rise";

  const double measured_hz = pitch_hz(samples, lead_in, lead_in + length, rate_hz);
  EXPECT_NEAR(measured_hz, expected.sounding_hz, expected.sounding_hz * 2e-4);
  EXPECT_NEAR(measured_hz, static_cast<double>(timer_hz) / tone.divisor,
              expected.sounding_hz * 2e-4);
}

TEST_P(ProgramTones, ModerateLevelWithEdgesNoSharperThanTheWavesOwn) {
  const ProgramTone& expected = GetParam();
  const Tone tone = program_tone(expected.frequency_hz, expected.duration_ticks);
  const PlacedTone placed = placed_at(tone, lead_in);
  const std::vector<float> samples = render({placed}, placed.end_sample + lead_in);

  EXPECT_LE(peak(samples), tone_amplitude + 1e-6F);
  EXPECT_GE(peak(samples), tone_amplitude * 0.99F);
  EXPECT_LE(tone_amplitude, 0.3F);

  const auto step = [&](std::int64_t n) {
    return std::fabs(samples[static_cast<std::size_t>(n + 1)] -
                     samples[static_cast<std::size_t>(n)]);
  };
  float inner_step = 0.0F;
  for (std::int64_t n = placed.start_sample + 2; n < placed.end_sample - 2; ++n) {
    inner_step = std::max(inner_step, step(n));
  }
  for (const std::int64_t edge : {placed.start_sample, placed.end_sample}) {
    EXPECT_LE(std::max(step(edge - 1), step(edge)), inner_step) << "at sample " << edge;
  }
}

INSTANTIATE_TEST_SUITE_P(TheProgramsTones, ProgramTones,
                         ::testing::Values(ProgramTone{2000, 2, 2002.0, 113.3, 5438},
                                           ProgramTone{3000, 3, 3005.5, 169.9, 8156},
                                           ProgramTone{40, 7, 40.0, 396.5, 19032}));

// The help splash's pair: the 3000 Hz tone laid at the 2000 Hz tone's end sample. The same
// measurements are shown to see a gap or an overlap of a single sample.
struct Join {
  std::int64_t offset_samples = 0;  // where the second tone is laid, from the first one's end
  bool one_wave = false;            // heard as one wave, without a dip near silence
};

class TwoTonesJoined : public ::testing::TestWithParam<Join> {};

TEST_P(TwoTonesJoined, BackToBackWithoutGapOrOverlap) {
  const Join& join = GetParam();
  const PlacedTone first = placed_at(program_tone(2000, 2), lead_in);
  const PlacedTone second =
      placed_at(program_tone(3000, 3), first.end_sample + join.offset_samples);
  const std::vector<float> samples = render({first, second}, second.end_sample + lead_in);

  EXPECT_EQ(unbroken(samples, first.start_sample + 1, second.end_sample, tone_amplitude),
            join.one_wave);
  EXPECT_LE(peak(samples), tone_amplitude + 1e-6F);
  const auto measured = measure_two_tones(samples, rate_hz);
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->start, first.start_sample);
  EXPECT_NEAR(measured->join, static_cast<double>(second.start_sample), 0.25);
  EXPECT_EQ(measured->end, second.end_sample);
  EXPECT_NEAR(measured->first_hz, 2002.0, 0.5);
  EXPECT_NEAR(measured->second_hz, 3005.5, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Offsets, TwoTonesJoined,
                         ::testing::Values(Join{0, true}, Join{1, false}, Join{-1, false}));

// The level of one frequency in a stretch of samples, through a Hann window.
double level_at(const std::vector<float>& samples, double frequency_hz) {
  double real = 0.0;
  double imaginary = 0.0;
  const double count = static_cast<double>(samples.size());
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double window =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / count);
    const double angle = 2.0 * std::numbers::pi * frequency_hz * static_cast<double>(n) / rate_hz;
    real += window * samples[n] * std::cos(angle);
    imaginary += window * samples[n] * std::sin(angle);
  }
  return std::hypot(real, imaginary);
}

// The loudest of the odd harmonics above the Nyquist frequency that fold back below a given
// frequency, against the fundamental, in decibels.
double worst_alias_db(const std::vector<float>& samples, double fundamental_hz, double below_hz) {
  const double fundamental = level_at(samples, fundamental_hz);
  double worst = 0.0;
  for (int harmonic = 3; harmonic < 200; harmonic += 2) {
    const double at_hz = harmonic * fundamental_hz;
    if (at_hz < rate_hz / 2.0) {
      continue;
    }
    const double folded = std::fabs(at_hz - rate_hz * std::round(at_hz / rate_hz));
    if (folded > below_hz) {
      continue;
    }
    worst = std::max(worst, level_at(samples, folded));
  }
  return 20.0 * std::log10(worst / fundamental);
}

// A square wave drawn without band-limiting, for comparison.
std::vector<float> naive_square_wave(const Tone& tone, std::int64_t length) {
  const double half_period_samples = tone.divisor * static_cast<double>(rate_hz) / (2.0 * timer_hz);
  std::vector<float> samples(static_cast<std::size_t>(length));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const auto half =
        static_cast<std::int64_t>(std::floor(static_cast<double>(n) / half_period_samples));
    samples[n] = half % 2 == 0 ? tone_amplitude : -tone_amplitude;
  }
  return samples;
}

TEST(SquareWave, HighTonesDoNotAliasIntoAWhistle) {
  const Tone tone = program_tone(3000, 10);  // 330 periods, a little over half a second
  const std::int64_t length = tone_length_samples(tone, rate_hz);
  std::vector<float> samples(static_cast<std::size_t>(length), 0.0F);
  add_square_wave(PlacedTone{tone, 0, length}, rate_hz, 0, samples);
  const double fundamental_hz = static_cast<double>(timer_hz) / tone.divisor;

  const std::vector<float> naive = naive_square_wave(tone, length);

  // A whistle is an alias low down, near the tone itself: there a naive wave has its 15th
  // harmonic folded to 2918 Hz at 1/15 of the fundamental.
  EXPECT_LT(worst_alias_db(samples, fundamental_hz, 5000.0), -65.0);
  EXPECT_GT(worst_alias_db(naive, fundamental_hz, 5000.0), -25.0);
  // High up, near the Nyquist frequency, the band-limiting is weaker but still well down.
  EXPECT_LT(worst_alias_db(samples, fundamental_hz, 20000.0), -35.0);
  EXPECT_GT(worst_alias_db(naive, fundamental_hz, 20000.0), -25.0);
}

TEST(SquareWave, APitchAboveHalfTheRateIsSilent) {
  const Tone tone = program_tone(32767, 3);
  const std::vector<float> samples = render({placed_at(tone, lead_in)}, 10'000);
  EXPECT_TRUE(audio_test::all_silent(samples));
}

// Rendering starts anywhere in a tone: a window deep inside a very long one has the same pitch.
TEST(SquareWave, ALongToneKeepsItsPitchWithoutOverflow) {
  const ToneCommand command = tone_command(2000, 1e12);
  ASSERT_EQ(command.kind, ToneCommand::Kind::play);
  const std::int64_t length = tone_length_samples(command.tone, rate_hz);
  EXPECT_NEAR(static_cast<double>(length),
              static_cast<double>(command.tone.periods) * 2048.0 / timer_hz * rate_hz,
              static_cast<double>(length) * 1e-12);

  const std::int64_t deep = length / 2;
  std::vector<float> samples(4800, 0.0F);
  add_square_wave(PlacedTone{command.tone, 0, length}, rate_hz, deep, samples);
  EXPECT_LE(peak(samples), tone_amplitude + 1e-6F);
  EXPECT_TRUE(unbroken(samples, 0, samples.size(), tone_amplitude));
  EXPECT_NEAR(pitch_hz(samples, 0, samples.size(), rate_hz), 2002.0, 1.0);
}

}  // namespace
}  // namespace zorvane

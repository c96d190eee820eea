// The tone player on SDL's audio: with no device at all, on the file-writing driver (whose
// recording is exactly what the device was given), and on a device that fails in the middle.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_kit.hpp"
#include "console/audio/square_wave.hpp"
#include "console/audio/tone_device.hpp"
#include "console/console.hpp"
#include "console/silent_tone_player.hpp"
#include "console/simulated_platform.hpp"

namespace zorvane {
namespace {

using audio_test::eventually;
using audio_test::ManualClock;
using audio_test::ScopedEnvironment;
using audio_test::TemporaryFolder;

const Tone low_beep = tone_command(2000, 2).tone;
const Tone high_beep = tone_command(3000, 3).tone;
const Tone low_tone = tone_command(40, 7).tone;

struct DriverCase {
  const char* driver = "";
  bool opens = false;  // whether a device is sure to open on any machine
};

class QuietOpening : public ::testing::TestWithParam<DriverCase> {};

// Nothing may reach the terminal: not the sound libraries' probing (ALSA reports every missing
// card on stderr), not SDL's own notices (the file driver announces itself).
TEST_P(QuietOpening, PrintsNothingAndAlwaysGivesAPlayer) {
  const TemporaryFolder folder;
  const ScopedEnvironment driver("SDL_AUDIODRIVER", GetParam().driver);
  const ScopedEnvironment file("SDL_DISKAUDIOFILE", (folder.path() / "tones.raw").string());
  const ManualClock clock;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    const std::unique_ptr<TonePlayer> player = open_tone_device(clock);
    EXPECT_NE(player, nullptr);
    if (GetParam().opens) {
      EXPECT_NE(dynamic_cast<AudioDeviceTonePlayer*>(player.get()), nullptr);
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, QuietOpening,
                         ::testing::Values(DriverCase{"no-such-driver", false},
                                           DriverCase{"alsa", false}, DriverCase{"disk", true},
                                           DriverCase{"dummy", true}),
                         [](const ::testing::TestParamInfo<DriverCase>& case_info) {
                           std::string name = case_info.param.driver;
                           std::erase(name, '-');
                           return name;
                         });

TEST(NoAudioDevice, TheTonesKeepTheirTimingInSilence) {
  const ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
  ManualClock clock;
  EXPECT_EQ(AudioDeviceTonePlayer::open(clock), nullptr);
  const std::unique_ptr<TonePlayer> player = open_tone_device(clock);
  auto* const silent = dynamic_cast<SilentTonePlayer*>(player.get());
  ASSERT_NE(silent, nullptr);

  player->queue(low_beep);
  EXPECT_EQ(player->time_until_queued_starts(), TimerCycles::zero()) << "it began on silence";
  clock.advance(TimerCycles{1000});
  player->queue(high_beep);
  EXPECT_EQ(player->time_until_queued_starts(), low_beep.length() - TimerCycles{1000});
  clock.advance(player->time_until_queued_starts());
  EXPECT_EQ(player->time_until_queued_starts(), TimerCycles::zero());
  EXPECT_EQ(silent->time_left(), high_beep.length());

  player->queue(low_tone);
  EXPECT_EQ(player->time_until_queued_starts(), high_beep.length());
  player->withdraw_queued();
  EXPECT_EQ(player->time_until_queued_starts(), TimerCycles::zero());
  EXPECT_EQ(silent->time_left(), high_beep.length()) << "the sounding tone plays on";
  clock.advance(TimerCycles{5});
  player->stop();
  EXPECT_EQ(silent->time_left(), TimerCycles::zero());
}

// The program's tones with no device run on exactly the timing of the simulated platform.
TEST(NoAudioDevice, TheProgramsTonesRunOnTheSimulatedTiming) {
  const auto program = [](Console& console, const Clock& clock, std::vector<Instant>& returns) {
    for (const auto& [frequency_hz, duration_ticks] :
         std::vector<std::pair<int, double>>{{2000, 2}, {3000, 3}, {40, 7}, {40, 7}}) {
      console.tone(frequency_hz, duration_ticks);
      returns.push_back(clock.now());
    }
  };
  SimulatedPlatform simulated;
  std::vector<Instant> simulated_returns;
  simulated.run([&](Console& console) { program(console, simulated, simulated_returns); });

  const ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
  ManualClock clock;
  const std::unique_ptr<TonePlayer> player = open_tone_device(clock);
  audio_test::BlankDisplay display;
  audio_test::NoKeysInVirtualTime keys(clock);
  audio_test::ThrowingExit exit;
  Console console(Platform{display, keys, clock, *player, exit});
  std::vector<Instant> returns;
  program(console, clock, returns);

  EXPECT_EQ(returns, simulated_returns);
  ASSERT_EQ(simulated.tones().size(), 4U);
  EXPECT_EQ(returns[1], simulated.tones()[1].start);
  EXPECT_EQ(returns[3], simulated.tones()[3].start);
  EXPECT_EQ(dynamic_cast<SilentTonePlayer&>(*player).time_left(),
            simulated.tones()[3].end - simulated.tones()[3].start);
}

// The file-writing driver records every sample the device was handed, from the moment it
// opened. SDL_DISKAUDIODELAY holds each buffer back for 100 ms, about ten times its length, so
// the device plays that much slower than real time: the wait for a tone's end follows the
// device's clock, not the wall clock, and a busy machine cannot make the program late by the
// device's measure.
class DiskDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    player_ = AudioDeviceTonePlayer::open(clock_);
    ASSERT_NE(player_, nullptr);
    ASSERT_EQ(player_->rate_hz(), 48000);
    ASSERT_EQ(player_->buffer_samples(), buffer_samples);
  }

  // Lets the device take the given number of samples, then closes it, which writes out what
  // it still held, and reads the recording.
  std::vector<float> recording_after(std::int64_t samples) {
    EXPECT_TRUE(eventually([&] { return player_->samples_taken() >= samples; }));
    player_.reset();
    return audio_test::read_float_samples(recording_);
  }

  static constexpr std::int64_t buffer_samples = 512;
  TemporaryFolder folder_;
  std::filesystem::path recording_ = folder_.path() / "tones.raw";
  ScopedEnvironment driver_{"SDL_AUDIODRIVER", "disk"};
  ScopedEnvironment file_{"SDL_DISKAUDIOFILE", recording_.string()};
  ScopedEnvironment delay_{"SDL_DISKAUDIODELAY", "100"};
  SteadyClock clock_;
  std::unique_ptr<AudioDeviceTonePlayer> player_;
};

// The second beep is handed to the device while the first still sounds, so the two join on the
// sample; the second call returns once the device has taken the first beep to its last sample,
// when it has played all of it but its last buffer at most.
TEST_F(DiskDevice, TheHelpSplashsBeepsJoinOnTheSampleAndTheWaitEndsWithTheFirst) {
  audio_test::BlankDisplay display;
  audio_test::NoKeysInRealTime keys(clock_);
  audio_test::ThrowingExit exit;
  Console console(Platform{display, keys, clock_, *player_, exit});

  console.tone(2000, 2);
  const auto first_returned = std::chrono::steady_clock::now();
  console.tone(3000, 3);
  const auto second_returned = std::chrono::steady_clock::now();
  const std::int64_t taken_at_return = player_->samples_taken();
  const std::int64_t played_at_return = player_->samples_played();
  EXPECT_GT(second_returned - first_returned, std::chrono::milliseconds(900))
      << "the wait follows the device's slowed clock: ten buffers of 100 ms";
  EXPECT_TRUE(player_->on_device());

  const std::vector<float> samples = recording_after(player_->samples_taken() + 5438 + 8156 + 1024);
  const auto measured = audio_test::measure_two_tones(samples, 48000);
  ASSERT_TRUE(measured);
  const auto first_start = static_cast<std::int64_t>(measured->start);
  EXPECT_GE(taken_at_return, first_start + 5438) << "the device had not been given all of it";
  EXPECT_GT(played_at_return, first_start + 5438 - buffer_samples)
      << "more than a buffer of the first beep was still to play";
  EXPECT_LE(played_at_return, first_start + 5438);
  EXPECT_EQ(measured->end - measured->start, 5438U + 8156U);
  EXPECT_NEAR(measured->join - static_cast<double>(measured->start), 5438.0, 0.25);
  EXPECT_TRUE(audio_test::unbroken(samples, measured->start + 1, measured->end, tone_amplitude));
  EXPECT_LE(audio_test::peak(samples), tone_amplitude + 1e-6F);
  EXPECT_NEAR(measured->first_hz, 2002.0, 2002.0 * 1e-3);
  EXPECT_NEAR(measured->second_hz, 3005.5, 3005.5 * 1e-3);
  EXPECT_FLOAT_EQ(samples[measured->start], tone_amplitude / 2);
}

// A key source in real time that presses Ctrl+Break during the wait for a tone's end once the
// device has taken the given number of samples, and answers every wait for a key at once.
class BreakOnTheDevicesCount final : public KeySource {
 public:
  BreakOnTheDevicesCount(const SteadyClock& clock, const AudioDeviceTonePlayer& player,
                         std::int64_t break_at_sample)
      : clock_(clock), player_(player), break_at_sample_(break_at_sample) {}

  std::optional<KeyDown> next_key_down(const Wait& wait) override {
    if (wait.purpose == WaitPurpose::key_event) {
      return KeyDown::of(SimulatedPlatform::character('x'));
    }
    const auto deadline = clock_.to_steady(wait.deadline.value_or(clock_.now()));
    while (std::chrono::steady_clock::now() < deadline) {
      if (wait.purpose == WaitPurpose::tone_end && !broke_ &&
          player_.samples_taken() >= break_at_sample_) {
        broke_ = true;
        return KeyDown::ctrl_break();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
  }

 private:
  const SteadyClock& clock_;
  const AudioDeviceTonePlayer& player_;
  std::int64_t break_at_sample_;
  bool broke_ = false;
};

// A Ctrl+Break 100 ms into the first beep of 113 ms comes while the program waits for that
// beep's end: the program ends there with the break ending, and the second beep, already
// handed to the device, never sounds.
TEST_F(DiskDevice, ABreakLateInTheFirstBeepEndsTheProgramAndTheSecondNeverSounds) {
  const std::int64_t first_start = player_->samples_taken();
  audio_test::BlankDisplay display;
  BreakOnTheDevicesCount keys(clock_, *player_, first_start + 4800);
  audio_test::ThrowingExit exit;
  Console console(Platform{display, keys, clock_, *player_, exit});
  console.locate(5, 1);
  bool ended = false;
  try {
    console.tone(2000, 2);
    console.tone(3000, 3);
    console.print_text("went on");
  } catch (const audio_test::ProgramEnded& end) {
    ended = true;
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(ended) << "the break was missed";
  EXPECT_EQ(console.screen().cells().at(5, 1).glyph, '*');
  EXPECT_EQ(console.screen().cells().at(6, 1).glyph, 'H');

  const std::vector<float> samples = recording_after(player_->samples_taken() + 1024);
  const auto start = audio_test::first_sounding(samples);
  const auto end = audio_test::last_sounding(samples);
  ASSERT_TRUE(start && end);
  EXPECT_EQ(*end - *start, 5438U) << "the first beep in full, and nothing after it";
  EXPECT_NEAR(audio_test::pitch_hz(samples, *start, *end, 48000), 2002.0, 2.0);
}

// The cut falls on the sample the device was about to take when stop was called. The recording
// may begin with a buffer of silence that SDL wrote while the device was still paused at its
// opening, before the first call for samples (seen under load), so its samples can lie a buffer
// later than the device's count of what it took.
TEST_F(DiskDevice, StopCutsTheSoundingToneAtOnce) {
  player_->queue(high_beep);
  const std::int64_t full_samples = tone_length_samples(high_beep, 48000);
  ASSERT_TRUE(eventually([&] { return player_->time_left() < high_beep.length() / 2; }));
  const std::int64_t taken_before = player_->samples_taken();
  player_->stop();
  const std::int64_t taken_after = player_->samples_taken();
  EXPECT_LE(player_->time_left(), samples_to_timer_cycles(buffer_samples, 48000))
      << "all that is left is the buffer the device holds";

  const std::vector<float> samples = recording_after(taken_after + 2048);
  const auto start = audio_test::first_sounding(samples);
  const auto end = audio_test::last_sounding(samples);
  ASSERT_TRUE(start && end);
  EXPECT_LT(static_cast<std::int64_t>(*end - *start), full_samples) << "the tone was cut short";
  EXPECT_GE(static_cast<std::int64_t>(*end), taken_before);
  EXPECT_LE(static_cast<std::int64_t>(*end), taken_after + buffer_samples);
  EXPECT_TRUE(audio_test::all_silent(std::span(samples).subspan(*end + 1)));
}

// Between tones the device rests: its thread sleeps and takes nothing, silence included, which
// is what makes an open device cost nothing while the program waits. The next tone wakes it and
// is recorded whole; a device at rest for longer than a dead one would stand still is not taken
// for dead.
TEST(RestingDevice, TakesNothingBetweenTonesAndWakesWholeForTheNext) {
  const TemporaryFolder folder;
  const std::filesystem::path recording = folder.path() / "tones.raw";
  const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
  const ScopedEnvironment file("SDL_DISKAUDIOFILE", recording.string());
  const SteadyClock clock;
  std::unique_ptr<AudioDeviceTonePlayer> player = AudioDeviceTonePlayer::open(clock);
  ASSERT_NE(player, nullptr);
  player->queue(low_beep);
  ASSERT_TRUE(eventually([&] { return player->resting(); }));
  const std::int64_t resting_at = player->samples_taken();
  std::this_thread::sleep_for(to_nanoseconds(AudioDeviceTonePlayer::stall_limit * 2));
  EXPECT_EQ(player->samples_taken(), resting_at) << "a resting device takes nothing";
  EXPECT_TRUE(player->on_device());

  player->queue(high_beep);
  EXPECT_TRUE(eventually([&] { return player->samples_taken() > resting_at; }));
  ASSERT_TRUE(eventually([&] { return player->resting(); }));
  EXPECT_TRUE(player->on_device());
  player.reset();

  // A sound server may drop the first samples it gets after a rest: the tone comes a few
  // milliseconds of silence after the device woke.
  const std::vector<float> samples = audio_test::read_float_samples(recording);
  ASSERT_GT(samples.size(), static_cast<std::size_t>(resting_at) + 8156);
  const std::span<const float> after_rest = std::span(samples).subspan(resting_at);
  const auto start = audio_test::first_sounding(after_rest);
  ASSERT_TRUE(start);
  // At least the wake's lead of silence (256 samples) comes first; the recording may hold more
  // before the tone where SDL wrote silence while the device was still paused at its opening,
  // before the first call for samples (768 seen under load).
  EXPECT_GE(*start, 256U);
  EXPECT_LE(*start, 256U * 9) << "the tone came more than eight buffers late";
  EXPECT_FLOAT_EQ(after_rest[*start], tone_amplitude / 2) << "the tone's own first sample";
  EXPECT_EQ(audio_test::last_sounding(after_rest), *start + 8156);
  EXPECT_NEAR(audio_test::pitch_hz(after_rest, *start, *start + 8156, 48000), 3005.5, 3.0);
}

// Writes to /dev/full fail, and SDL reports the device gone a few buffers after it opened; the
// tone that was sounding and every later one keep their timing on the clock, in silence.
TEST(FailingDevice, LeavesTheSameTimingInSilence) {
  const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
  const ScopedEnvironment file("SDL_DISKAUDIOFILE", "/dev/full");
  ManualClock clock;
  std::unique_ptr<AudioDeviceTonePlayer> player = AudioDeviceTonePlayer::open(clock);
  ASSERT_NE(player, nullptr);
  player->queue(low_tone);
  ASSERT_TRUE(eventually([&] { return !player->on_device(); }));

  const TimerCycles left = player->time_left();
  EXPECT_GT(left, TimerCycles::zero());
  EXPECT_LE(left, low_tone.length());
  clock.advance(left - TimerCycles{1});
  EXPECT_EQ(player->time_left(), TimerCycles{1});
  // A wait for a queued tone never ends before the tone ahead of it ends on the clock, counted
  // from when that one was handed over. This clock stood still while the device played, so that
  // end comes later here by what the device played before it failed.
  const TimerCycles played_unseen = low_tone.length() - left;
  player->queue(high_beep);
  EXPECT_EQ(player->time_until_queued_starts(), TimerCycles{1} + played_unseen);
  EXPECT_EQ(player->time_left(), TimerCycles{1} + high_beep.length());
  clock.advance(TimerCycles{1} + played_unseen + high_beep.length());
  EXPECT_EQ(player->time_left(), TimerCycles::zero());
  player->queue(low_beep);
  EXPECT_EQ(player->time_until_queued_starts(), TimerCycles::zero());
  EXPECT_EQ(player->time_left(), low_beep.length());
  player->stop();
  EXPECT_EQ(player->time_left(), TimerCycles::zero());
}

}  // namespace
}  // namespace zorvane

// The tone player on SDL's audio: with no device at all, on the file-writing driver (whose
// recording is exactly what the device was given), and on a device that fails in the middle.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio_test_kit.hpp"
#include "console/audio/square_wave.hpp"
#include "console/audio/tone_device.hpp"
#include "console/console.hpp"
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

  player->start(low_beep);
  EXPECT_EQ(player->time_left(), low_beep.length());
  clock.advance(TimerCycles{1000});
  player->start(high_beep);
  EXPECT_EQ(player->time_left(), low_beep.length() + high_beep.length() - TimerCycles{1000});
  clock.advance(player->time_left());
  EXPECT_EQ(player->time_left(), TimerCycles::zero());
  player->start(low_tone);
  clock.advance(TimerCycles{5});
  player->stop();
  EXPECT_EQ(player->time_left(), TimerCycles::zero());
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
  EXPECT_EQ(player->time_left(), simulated.tones()[3].end - simulated.tones()[3].start);
}

// The file-writing driver records every sample the device was handed, from the moment it
// opened. SDL_DISKAUDIODELAY holds each buffer back for 100 ms, about ten times its length, so
// the device plays that much slower than real time: the wait for a tone's end follows the
// device's clock, not the wall clock, and the program has a few hundred milliseconds to lay the
// next tone behind the last however busy the machine is.
class DiskDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    player_ = AudioDeviceTonePlayer::open(clock_);
    ASSERT_NE(player_, nullptr);
    ASSERT_EQ(player_->rate_hz(), 48000);
  }

  // Lets the device take the given number of samples, then closes it, which writes out what
  // it still held, and reads the recording.
  std::vector<float> recording_after(std::int64_t samples) {
    EXPECT_TRUE(eventually([&] { return player_->samples_taken() >= samples; }));
    player_.reset();
    return audio_test::read_float_samples(recording_);
  }

  TemporaryFolder folder_;
  std::filesystem::path recording_ = folder_.path() / "tones.raw";
  ScopedEnvironment driver_{"SDL_AUDIODRIVER", "disk"};
  ScopedEnvironment file_{"SDL_DISKAUDIOFILE", recording_.string()};
  ScopedEnvironment delay_{"SDL_DISKAUDIODELAY", "100"};
  SteadyClock clock_;
  std::unique_ptr<AudioDeviceTonePlayer> player_;
};

TEST_F(DiskDevice, TheHelpSplashsBeepsAreRecordedBackToBackToTheSample) {
  audio_test::BlankDisplay display;
  audio_test::NoKeysInRealTime keys(clock_);
  audio_test::ThrowingExit exit;
  Console console(Platform{display, keys, clock_, *player_, exit});

  console.tone(2000, 2);
  const auto first_returned = std::chrono::steady_clock::now();
  console.tone(3000, 3);
  const auto second_returned = std::chrono::steady_clock::now();
  EXPECT_GT(second_returned - first_returned, std::chrono::milliseconds(2 * 113))
      << "the wait follows the device's slowed clock";
  EXPECT_TRUE(player_->on_device());

  const std::vector<float> samples = recording_after(player_->samples_taken() + 5438 + 8156 + 1024);
  const auto measured = audio_test::measure_two_tones(samples, 48000);
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->end - measured->start, 5438U + 8156U);
  EXPECT_NEAR(measured->join - static_cast<double>(measured->start), 5438.0, 0.25);
  EXPECT_TRUE(audio_test::unbroken(samples, measured->start + 1, measured->end, tone_amplitude));
  EXPECT_LE(audio_test::peak(samples), tone_amplitude + 1e-6F);
  EXPECT_NEAR(measured->first_hz, 2002.0, 2002.0 * 1e-3);
  EXPECT_NEAR(measured->second_hz, 3005.5, 3005.5 * 1e-3);
  EXPECT_FLOAT_EQ(samples[measured->start], tone_amplitude / 2);
}

// The cut falls on the sample the device was about to take when stop was called.
TEST_F(DiskDevice, StopCutsTheSoundingToneAtOnce) {
  player_->start(high_beep);
  const std::int64_t full_samples = tone_length_samples(high_beep, 48000);
  ASSERT_TRUE(eventually([&] { return player_->time_left() < high_beep.length() / 2; }));
  const std::int64_t taken_before = player_->samples_taken();
  player_->stop();
  const std::int64_t taken_after = player_->samples_taken();
  EXPECT_EQ(player_->time_left(), TimerCycles::zero());

  const std::vector<float> samples = recording_after(taken_after + 2048);
  const auto start = audio_test::first_sounding(samples);
  const auto end = audio_test::last_sounding(samples);
  ASSERT_TRUE(start && end);
  EXPECT_LT(static_cast<std::int64_t>(*end - *start), full_samples) << "the tone was cut short";
  EXPECT_GE(static_cast<std::int64_t>(*end), taken_before);
  EXPECT_LE(static_cast<std::int64_t>(*end), taken_after);
  EXPECT_TRUE(audio_test::all_silent(std::span(samples).subspan(*end + 1)));
}

// Writes to /dev/full fail, and SDL reports the device gone a few buffers after it opened; the
// tone that was sounding and every later one keep their timing on the clock, in silence.
TEST(FailingDevice, LeavesTheSameTimingInSilence) {
  const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
  const ScopedEnvironment file("SDL_DISKAUDIOFILE", "/dev/full");
  ManualClock clock;
  std::unique_ptr<AudioDeviceTonePlayer> player = AudioDeviceTonePlayer::open(clock);
  ASSERT_NE(player, nullptr);
  player->start(low_tone);
  ASSERT_TRUE(eventually([&] { return !player->on_device(); }));

  const TimerCycles left = player->time_left();
  EXPECT_GT(left, TimerCycles::zero());
  EXPECT_LE(left, low_tone.length());
  clock.advance(left - TimerCycles{1});
  EXPECT_EQ(player->time_left(), TimerCycles{1});
  player->start(high_beep);
  EXPECT_EQ(player->time_left(), TimerCycles{1} + high_beep.length());
  clock.advance(TimerCycles{1} + high_beep.length());
  EXPECT_EQ(player->time_left(), TimerCycles::zero());
  player->start(low_beep);
  EXPECT_EQ(player->time_left(), low_beep.length());
  player->stop();
  EXPECT_EQ(player->time_left(), TimerCycles::zero());
}

}  // namespace
}  // namespace zorvane

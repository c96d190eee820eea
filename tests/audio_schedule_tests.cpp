// The tone queue of the audio device, in the stream's own sample time, and the watch that tells
// a dead device from a live one.
#include <gtest/gtest.h>

#include <vector>

#include "audio_test_kit.hpp"
#include "console/audio/stall_watch.hpp"
#include "console/audio/tone_schedule.hpp"
#include "console/console.hpp"

namespace zorvane {
namespace {

constexpr int rate_hz = 48000;
constexpr std::int64_t linger_samples = 1024;
const Tone low_beep = tone_command(2000, 2).tone;   // 5438 samples
const Tone high_beep = tone_command(3000, 3).tone;  // 8156 samples

std::vector<float> render_samples(ToneSchedule& schedule, std::int64_t count,
                                  std::size_t buffer_samples = 256) {
  std::vector<float> samples;
  std::vector<float> buffer(buffer_samples);
  while (static_cast<std::int64_t>(samples.size()) < count) {
    schedule.render(buffer);
    samples.insert(samples.end(), buffer.begin(), buffer.end());
  }
  return samples;
}

// The stream as the generator draws it straight from the tones' places.
std::vector<float> drawn(const std::vector<PlacedTone>& tones, std::size_t count) {
  std::vector<float> samples(count, 0.0F);
  for (const PlacedTone& placed : tones) {
    add_square_wave(placed, rate_hz, 0, samples);
  }
  return samples;
}

TEST(ToneSchedule, AToneOnASilentStreamStartsAtTheNextSampleToRender) {
  ToneSchedule schedule(rate_hz, linger_samples);
  render_samples(schedule, 512);
  schedule.queue(low_beep);
  ASSERT_EQ(schedule.placed_tones().size(), 1U);
  EXPECT_EQ(schedule.placed_tones()[0].start_sample, 512);
  EXPECT_EQ(schedule.placed_tones()[0].end_sample, 512 + 5438);
  EXPECT_EQ(schedule.samples_left(), 5438);
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0)
      << "it began on silence: nothing to wait for";
}

// A tone queued while another sounds is laid at that one's end sample, and the stream, rendered
// buffer by buffer, is the two tones as one unbroken wave.
TEST(ToneSchedule, ASecondToneIsLaidAtTheFirstOnesEnd) {
  ToneSchedule schedule(rate_hz, linger_samples);
  schedule.queue(low_beep);
  std::vector<float> samples = render_samples(schedule, 1024);
  schedule.queue(high_beep);
  const std::vector<PlacedTone> placed = schedule.placed_tones();
  ASSERT_EQ(placed.size(), 2U);
  EXPECT_EQ(placed[1].start_sample, placed[0].end_sample);
  EXPECT_EQ(schedule.samples_left(), 5438 + 8156 - 1024);

  const std::vector<float> rest = render_samples(schedule, 5438 + 8156 + 512 - 1024);
  samples.insert(samples.end(), rest.begin(), rest.end());
  EXPECT_EQ(samples, drawn(placed, samples.size()));
  EXPECT_TRUE(audio_test::unbroken(samples, 1, 5438 + 8156, tone_amplitude));
  EXPECT_EQ(audio_test::last_sounding(samples), 5438 + 8156);
  EXPECT_TRUE(schedule.placed_tones().empty());
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0);
}

// The wait for the first tone runs on the samples the device has taken: it ends only once the
// first tone's last sample is among them, and no more than a buffer later.
TEST(ToneSchedule, TheQueuedToneTakesOverOnceTheDeviceHasTheFirstToItsEnd) {
  for (const std::size_t buffer_samples : {256U, 512U, 97U}) {
    ToneSchedule schedule(rate_hz, linger_samples);
    schedule.queue(low_beep);
    std::vector<float> buffer(buffer_samples);
    schedule.render(buffer);
    schedule.queue(high_beep);
    while (schedule.samples_until_queued_starts() > 0) {
      EXPECT_EQ(schedule.samples_until_queued_starts(), 5438 - schedule.rendered_samples());
      schedule.render(buffer);
      ASSERT_LT(schedule.rendered_samples(), 20'000);
    }
    EXPECT_GE(schedule.rendered_samples(), 5438) << "buffers of " << buffer_samples;
    EXPECT_LT(schedule.rendered_samples(), 5438 + static_cast<std::int64_t>(buffer_samples));
  }
}

// A tone taken back before any of it is rendered leaves the first one to end on its own, as if
// it had never been queued; one already begun is cut at the next sample.
TEST(ToneSchedule, WithdrawDropsTheQueuedToneAndLeavesTheFirstToItsEnd) {
  ToneSchedule schedule(rate_hz, linger_samples);
  schedule.queue(low_beep);
  std::vector<float> samples = render_samples(schedule, 4864);
  schedule.queue(high_beep);
  schedule.withdraw_queued();
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0);
  EXPECT_EQ(schedule.samples_left(), 5438 - 4864);
  const std::vector<float> rest = render_samples(schedule, 2048);
  samples.insert(samples.end(), rest.begin(), rest.end());
  EXPECT_EQ(samples, drawn({PlacedTone{low_beep, 0, 5438}}, samples.size()));

  schedule.queue(low_beep);
  render_samples(schedule, 1024);
  schedule.queue(high_beep);
  render_samples(schedule, 5120);  // past the join
  schedule.withdraw_queued();
  ASSERT_EQ(schedule.placed_tones().size(), 1U);
  EXPECT_EQ(schedule.placed_tones()[0].tone.divisor, high_beep.divisor);
  EXPECT_EQ(schedule.placed_tones()[0].end_sample, schedule.rendered_samples());
}

TEST(ToneSchedule, WithdrawLeavesAToneThatBeganOnSilence) {
  ToneSchedule schedule(rate_hz, linger_samples);
  schedule.queue(low_beep);
  render_samples(schedule, 1024);
  schedule.withdraw_queued();
  EXPECT_EQ(schedule.samples_left(), 5438 - 1024);
}

TEST(ToneSchedule, AToneStartedAfterTheEndWasRenderedStartsAtTheNextSample) {
  ToneSchedule schedule(rate_hz, linger_samples);
  schedule.queue(low_beep);
  render_samples(schedule, 5632);
  schedule.queue(high_beep);
  ASSERT_EQ(schedule.placed_tones().size(), 1U);
  EXPECT_EQ(schedule.placed_tones()[0].start_sample, 5632);
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0);
}

// A stop cuts the sounding tone at the next sample, where its fall is drawn, and drops the one
// laid behind it; the stream is silent from the sample after, and the next tone starts at once.
TEST(ToneSchedule, StopCutsAtOnceAndDropsTheToneBehind) {
  ToneSchedule schedule(rate_hz, linger_samples);
  schedule.queue(low_beep);
  render_samples(schedule, 1024);
  schedule.queue(high_beep);
  schedule.stop();
  EXPECT_EQ(schedule.samples_left(), 0);
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0);
  ASSERT_EQ(schedule.placed_tones().size(), 1U);
  EXPECT_EQ(schedule.placed_tones()[0].end_sample, 1024);

  schedule.queue(high_beep);
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0) << "a cut tone holds up nothing";
  EXPECT_EQ(schedule.placed_tones().back().start_sample, 1024);
  schedule.stop();

  const std::vector<float> after = render_samples(schedule, 20'000);
  EXPECT_EQ(audio_test::last_sounding(after), 0U);
  EXPECT_LE(std::fabs(after[0]), tone_amplitude / 2 + 1e-6F);
  EXPECT_TRUE(schedule.placed_tones().empty());
}

// The device rests only when nothing is left to play and the linger has run out after the last
// tone, the first linger counted from the stream's start.
TEST(ToneSchedule, TheStreamComesToRestALingerAfterTheLastTone) {
  ToneSchedule schedule(rate_hz, linger_samples);
  EXPECT_FALSE(schedule.at_rest());
  render_samples(schedule, linger_samples);
  EXPECT_TRUE(schedule.at_rest());
  schedule.queue(low_beep);
  EXPECT_FALSE(schedule.at_rest());
  render_samples(schedule, 5438 + linger_samples - 1, 1);
  EXPECT_FALSE(schedule.at_rest());
  render_samples(schedule, 1, 1);
  EXPECT_TRUE(schedule.at_rest());
}

// A tone that wakes a resting device begins after a short silence; one that finds it still
// lingering begins at the next sample.
TEST(ToneSchedule, AToneThatWakesTheDeviceBeginsAfterItsLead) {
  constexpr std::int64_t wake_lead = 256;
  ToneSchedule schedule(rate_hz, linger_samples, wake_lead);
  render_samples(schedule, linger_samples);
  schedule.queue(low_beep);
  EXPECT_EQ(schedule.placed_tones()[0].start_sample, linger_samples + wake_lead);
  EXPECT_EQ(schedule.samples_until_queued_starts(), 0);
  render_samples(schedule, wake_lead + 5438 + 512);
  const std::int64_t lingering_at = schedule.rendered_samples();
  schedule.queue(high_beep);
  EXPECT_EQ(schedule.placed_tones()[0].start_sample, lingering_at);
}

// The device asks for buffers of its own size; the stream is the same whatever they are.
TEST(ToneSchedule, TheStreamDoesNotDependOnTheBufferSize) {
  std::vector<std::vector<float>> streams;
  for (const std::size_t buffer_samples : {1U, 97U, 256U, 4096U, 20'000U}) {
    ToneSchedule schedule(rate_hz, linger_samples);
    schedule.queue(low_beep);
    schedule.queue(high_beep);
    std::vector<float> samples = render_samples(schedule, 20'000, buffer_samples);
    samples.resize(20'000);
    streams.push_back(samples);
  }
  for (std::size_t i = 1; i < streams.size(); ++i) {
    EXPECT_EQ(streams[i], streams[0]) << "buffers of the size number " << i;
  }
}

TEST(ToneSchedule, SamplesBecomeTimerCyclesRoundedUp) {
  EXPECT_EQ(samples_to_timer_cycles(0, rate_hz), TimerCycles::zero());
  EXPECT_EQ(samples_to_timer_cycles(1, rate_hz), TimerCycles{25});  // 24.86 cycles
  EXPECT_EQ(samples_to_timer_cycles(rate_hz, rate_hz), TimerCycles{timer_hz});
  EXPECT_EQ(samples_to_timer_cycles(3600LL * rate_hz, rate_hz), TimerCycles{3600 * timer_hz});
}

struct Look {
  std::int64_t rendered_samples = 0;
  std::int64_t at_ms = 0;
  bool stalled = false;
};

struct WatchCase {
  const char* name = "";
  std::vector<Look> looks;
};

class StallWatchCases : public ::testing::TestWithParam<WatchCase> {};

TEST_P(StallWatchCases, TellsADeadDeviceFromALiveOne) {
  StallWatch watch(TimerCycles{timer_hz / 2});
  for (const Look& look : GetParam().looks) {
    const Instant at{look.at_ms * timer_hz / 1000};
    EXPECT_EQ(watch.stalled(look.rendered_samples, at), look.stalled)
        << "at " << look.at_ms << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, StallWatchCases,
    ::testing::Values(
        WatchCase{"live_every_few_ms", {{0, 0, false}, {256, 5, false}, {512, 10, false}}},
        WatchCase{"live_after_a_long_quiet_spell", {{0, 0, false}, {480'000, 10'000, false}}},
        WatchCase{"dead_from_the_start", {{0, 0, false}, {0, 500, false}, {0, 501, true}}},
        WatchCase{"dies_after_playing",
                  {{0, 0, false}, {256, 5, false}, {256, 505, false}, {256, 506, true}}},
        WatchCase{"dead_seen_only_after_long", {{512, 0, false}, {512, 60'000, true}}}),
    [](const ::testing::TestParamInfo<WatchCase>& case_info) { return case_info.param.name; });

TEST(StallWatch, TheDeviceStoppedWhereItsCountLastMoved) {
  StallWatch watch(TimerCycles{timer_hz / 2});
  EXPECT_FALSE(watch.stalled(0, Instant{0}));
  EXPECT_FALSE(watch.stalled(256, Instant{1000}));
  EXPECT_TRUE(watch.stalled(256, Instant{1000 + timer_hz}));
  EXPECT_EQ(watch.last_move(), Instant{1000});
}

}  // namespace
}  // namespace zorvane

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/simulated_platform.hpp"
#include "tests/support/scripted_run.hpp"

namespace zorvane {
namespace {

using testing::ScriptedRun;
using Outcome = SimulatedPlatform::Outcome;

constexpr TimerCycles one_tick{cycles_per_tick};
constexpr Instant at_ticks(double ticks) {
  return Instant{static_cast<std::int64_t>(ticks * cycles_per_tick)};
}
const KeyEvent key_a = SimulatedPlatform::character('a');
const KeyEvent key_b = SimulatedPlatform::character('b');

TEST(PauseTicks, AreSecondsTimes18Point2Rounded) {
  const std::vector<std::pair<int, int>> cases = {{1, 18}, {2, 36}, {3, 55}, {5, 91}, {10, 182}};
  for (const auto& [seconds, ticks] : cases) {
    EXPECT_EQ(pause_ticks(seconds), ticks) << seconds << " s";
  }
}

TEST(Pause, CountsTicksAsTheyComeFromAnyPhaseOfTheTick) {
  for (const double phase : {0.0, 0.01, 0.5, 0.99}) {
    SimulatedPlatform sim;
    sim.key_down_at(at_ticks(phase), KeyDown::modifier_only());
    sim.run([](Console& console) {
      console.sleep_seconds(1);  // ended at once by the key-down scheduled at the phase
      console.sleep_seconds(1);
    });
    ASSERT_EQ(sim.pauses().size(), 2U);
    const auto& pause = sim.pauses()[1];
    EXPECT_EQ(pause.asked_ticks, 18);
    EXPECT_FALSE(pause.ended_early());
    EXPECT_GT(pause.lasted(), 17 * one_tick - TimerCycles{1}) << "phase " << phase;
    EXPECT_LE(pause.lasted(), 18 * one_tick) << "phase " << phase;
  }
}

TEST(Pause, KeyDownEndsItAndTheKeyWaitsForTheNextRead) {
  SimulatedPlatform sim;
  sim.key_at(at_ticks(10), key_a);
  std::string read;
  Instant read_at;
  sim.run([&](Console& console) {
    console.sleep_seconds(3);
    read = console.read_key();
    read_at = sim.now();
  });
  ASSERT_EQ(sim.pauses().size(), 1U);
  EXPECT_EQ(sim.pauses()[0].asked_ticks, 55);
  EXPECT_EQ(sim.pauses()[0].end, at_ticks(10));
  EXPECT_EQ(read, "a");
  EXPECT_EQ(read_at, at_ticks(10)) << "the read takes the key without waiting";
}

TEST(Pause, KeysQueuedBeforeItDoNotShortenIt) {
  SimulatedPlatform sim;
  sim.key_at(Instant{0}, key_a);
  std::string read;
  sim.run([&](Console& console) {
    console.sleep_seconds(1);
    read = console.read_key();
  });
  EXPECT_EQ(sim.pauses()[0].end, at_ticks(18));
  EXPECT_EQ(read, "a");
}

TEST(Pause, ModifierAloneEndsItButQueuesNothing) {
  SimulatedPlatform sim;
  sim.key_down_at(at_ticks(5), KeyDown::modifier_only());
  const auto result = sim.run([](Console& console) {
    console.sleep_seconds(3);
    console.wait_any_key();
  });
  EXPECT_EQ(sim.pauses()[0].end, at_ticks(5));
  EXPECT_EQ(result.outcome, Outcome::waiting_for_key) << "wait_any_key still waits";
}

TEST(Pause, HeldKeyEndsPauseAfterPauseOnePerRepeat) {
  SimulatedPlatform sim;
  for (int repeat = 1; repeat <= 3; ++repeat) {
    sim.key_at(at_ticks(repeat * 0.5), key_a);
  }
  sim.run([](Console& console) {
    for (int pause = 0; pause < 4; ++pause) {
      console.sleep_seconds(1);
    }
  });
  ASSERT_EQ(sim.pauses().size(), 4U);
  EXPECT_EQ(sim.pauses()[0].end, at_ticks(0.5));
  EXPECT_EQ(sim.pauses()[1].end, at_ticks(1.0));
  EXPECT_EQ(sim.pauses()[2].end, at_ticks(1.5));
  EXPECT_FALSE(sim.pauses()[3].ended_early());
}

TEST(Pause, PictureIsShownBeforeItStarts) {
  SimulatedPlatform sim;
  sim.run([](Console& console) {
    console.locate(5, 5);
    console.print_text("before");
    console.sleep_seconds(1);
  });
  EXPECT_EQ(sim.shown().at(5, 5).glyph, 'b');
  EXPECT_FALSE(sim.cursor_visible());
}

TEST(KeyQueue, HoldsFifteenEventsAndLosesTheSixteenth) {
  SimulatedPlatform sim;
  for (int k = 0; k < 16; ++k) {
    sim.key_at(Instant{0}, SimulatedPlatform::character(static_cast<char>('A' + k)));
  }
  std::string read;
  const auto result = sim.run([&](Console& console) {
    while (true) {
      read += console.read_key();
    }
  });
  EXPECT_EQ(read, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(result.outcome, Outcome::waiting_for_key);
}

TEST(ReadKey, ExtendedKeyIsOneCodeZeroWithNothingLeftOver) {
  SimulatedPlatform sim;
  sim.key_at(Instant{0}, SimulatedPlatform::extended(scan::down));
  std::vector<std::string> reads;
  const auto result = sim.run([&](Console& console) {
    reads.push_back(console.read_key());
    reads.push_back(console.read_key());
  });
  ASSERT_EQ(reads.size(), 1U);
  EXPECT_EQ(reads[0], std::string(1, '\0'));
  EXPECT_EQ(result.outcome, Outcome::waiting_for_key);
}

TEST(PollKey, GivesTwoCharactersForAnExtendedKeyAndNothingAtOnceWhenEmpty) {
  SimulatedPlatform sim;
  sim.key_at(at_ticks(3), SimulatedPlatform::extended(scan::f1));
  std::vector<std::string> polls;
  std::vector<Instant> times;
  sim.run([&](Console& console) {
    polls.push_back(console.poll_key());
    times.push_back(sim.now());
    console.sleep_seconds(1);
    polls.push_back(console.poll_key());
    polls.push_back(console.poll_key());
  });
  EXPECT_EQ(polls, (std::vector<std::string>{"", std::string("\0;", 2), ""}));
  EXPECT_EQ(times[0], Instant{0});
}

TEST(WaitAnyKey, TakesExactlyOneEventWholeAndReturnsAtOnceWhenQueued) {
  SimulatedPlatform sim;
  sim.key_at(Instant{0}, SimulatedPlatform::extended(scan::f1));
  sim.key_at(Instant{0}, key_b);
  std::string after;
  sim.run([&](Console& console) {
    console.wait_any_key();
    after = console.read_key();
  });
  EXPECT_EQ(after, "b");
  EXPECT_EQ(sim.now(), Instant{0});
}

struct ToneCase {
  int frequency_hz;
  double duration_ticks;
  int divisor;
  std::int64_t periods;
};

class ToneFormulas : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneFormulas, PitchDivisorAndLengthInPeriods) {
  const ToneCase& expected = GetParam();
  const ToneCommand command = tone_command(expected.frequency_hz, expected.duration_ticks);
  ASSERT_EQ(command.kind, ToneCommand::Kind::play);
  EXPECT_EQ(command.tone.divisor, expected.divisor);
  EXPECT_EQ(command.tone.periods, expected.periods);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToneFormulas,
                         ::testing::Values(ToneCase{3000, 3, 397, 99}, ToneCase{2000, 2, 596, 66},
                                           ToneCase{40, 7, 29829, 231},
                                           ToneCase{1000, 0.5, 1193, 16},  // 11 x 1.5
                                           ToneCase{1000, 0.03, 1193, 1}));

TEST(ToneFormulas, ZeroStopsAndRoundingToNothingIsNoTone) {
  EXPECT_EQ(tone_command(2000, 0).kind, ToneCommand::Kind::stop);
  EXPECT_EQ(tone_command(2000, 0.02).kind, ToneCommand::Kind::nothing);
  EXPECT_EQ(tone_command(2000, -1).kind, ToneCommand::Kind::nothing);
}

TEST(Tone, BackToBackTonesWaitForTheFirstToEnd) {
  SimulatedPlatform sim;
  std::vector<Instant> returns;
  sim.run([&](Console& console) {
    console.tone(2000, 2);
    returns.push_back(sim.now());
    console.tone(3000, 3);
    returns.push_back(sim.now());
  });
  const TimerCycles first_length{66 * cycles_per_tone_period};
  ASSERT_EQ(sim.tones().size(), 2U);
  EXPECT_EQ(returns[0], Instant{0});
  EXPECT_EQ(returns[1], Instant{0} + first_length);
  EXPECT_EQ(sim.tones()[1].start, sim.tones()[0].end) << "no gap, no overlap";
  EXPECT_EQ(sim.tones()[1].end - sim.tones()[1].start, TimerCycles{99 * cycles_per_tone_period});
}

TEST(Tone, SoundsOnWhileTheProgramWaitsForAKey) {
  SimulatedPlatform sim;
  sim.key_at(at_ticks(1), key_a);
  sim.run([](Console& console) {
    console.tone(40, 7);
    console.read_key();
    console.tone(40, 7);
  });
  ASSERT_EQ(sim.tones().size(), 2U);
  EXPECT_EQ(sim.tones()[0].end - sim.tones()[0].start, TimerCycles{231 * cycles_per_tone_period});
  EXPECT_EQ(sim.tones()[1].start, sim.tones()[0].end);
}

TEST(Tone, DurationZeroCutsASoundingTone) {
  SimulatedPlatform sim;
  sim.key_at(at_ticks(1), key_a);
  sim.run([](Console& console) {
    console.tone(40, 7);
    console.read_key();
    console.tone(40, 0);
    console.tone(2000, 2);
  });
  ASSERT_EQ(sim.tones().size(), 2U);
  EXPECT_EQ(sim.tones()[0].end, at_ticks(1));
  EXPECT_EQ(sim.tones()[1].start, at_ticks(1));
}

TEST(Terminate, CutsTheToneShowsTheCursorAndEndsWithStatusZero) {
  SimulatedPlatform sim;
  const auto result = sim.run([](Console& console) {
    console.reset_view();
    console.set_color(4, 4);
    console.locate(7, 20);
    console.print_text("kept");
    console.tone(40, 7);
    console.terminate();
  });
  EXPECT_EQ(result.outcome, Outcome::ended);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(sim.tones()[0].end, sim.tones()[0].start);
  EXPECT_TRUE(sim.cursor_visible());
  EXPECT_EQ(sim.cursor().row, 7);
  EXPECT_EQ(sim.cursor().column, 24);
  EXPECT_EQ(sim.shown().at(7, 20), (Cell{'k', 0x44}));
}

// The break ending's message is written in the colours the cells already have.
void draw_and_sound(Console& console) {
  console.reset_view();
  console.set_color(15, 9);
  console.clear_screen();
  console.locate(10, 5);
  console.read_key();
  console.tone(2000, 2);
  console.print_text("never reached");
}

TEST(CtrlBreak, IsNoticedOnlyAtTheNextToneAndEndsWithItsMessage) {
  ScriptedRun run;
  SimulatedPlatform& sim = run.platform();
  sim.key_down_at(at_ticks(1), KeyDown::ctrl_break());
  sim.key_at(at_ticks(2), key_a);
  sim.key_at(at_ticks(2), key_b);  // emptied from the queue by the break
  run.on_each_wait([&](const testing::WaitContext& wait) {
    if (wait.purpose == WaitPurpose::key_event && wait.now > at_ticks(2)) {
      sim.key_at(wait.now + one_tick, key_a);
    }
  });
  const auto result = run.run(draw_and_sound);
  EXPECT_EQ(result.outcome, Outcome::ended);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(sim.tones().empty()) << "the tone that noticed the break never sounds";
  const auto break_ending_waits =
      std::count_if(run.waits().begin(), run.waits().end(), [](const testing::WaitSnapshot& wait) {
        return wait.purpose == WaitPurpose::key_event && wait.at > at_ticks(2);
      });
  EXPECT_EQ(break_ending_waits, 1) << "the break ending waits for one key";
  const std::string first = "*Break*";
  const std::string second = "Hit any key to return to system";
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(sim.shown().at(10, 5 + static_cast<int>(k)),
              (Cell{static_cast<std::uint8_t>(first[k]), 0x1F}));
  }
  for (std::size_t k = 0; k < second.size(); ++k) {
    EXPECT_EQ(sim.shown().at(11, 1 + static_cast<int>(k)).glyph,
              static_cast<std::uint8_t>(second[k]));
  }
  EXPECT_EQ(sim.cursor().row, 12);
  EXPECT_EQ(sim.cursor().column, 1);
  EXPECT_TRUE(sim.cursor_visible());
}

// The message stays at least half a second: a key in that time is dropped, and only one after it
// ends the program.
TEST(CtrlBreak, DropsTheKeysOfTheMessagesFirstHalfSecond) {
  struct Case {
    double key_at_ticks;  // the message shows at tick 1
    Outcome outcome;
  };
  for (const Case& each : {Case{5, Outcome::waiting_for_key}, Case{12, Outcome::ended}}) {
    ScriptedRun run;
    run.platform().key_down_at(at_ticks(1), KeyDown::ctrl_break());
    run.platform().key_at(at_ticks(each.key_at_ticks), key_a);
    const auto result = run.run([](Console& console) {
      console.sleep_seconds(1);
      console.tone(2000, 2);
    });
    EXPECT_EQ(result.outcome, each.outcome) << "a key at tick " << each.key_at_ticks;
  }
}

TEST(CtrlBreak, DuringTheWaitForAToneEndsTheProgramThere) {
  ScriptedRun run;
  const SimulatedPlatform& sim = run.platform();
  run.platform().key_down_at(at_ticks(0.5), KeyDown::ctrl_break());
  run.then_always(key_a);
  const auto result = run.run([](Console& console) {
    console.tone(40, 7);
    console.tone(40, 7);
  });
  EXPECT_EQ(result.outcome, Outcome::ended);
  ASSERT_EQ(sim.tones().size(), 1U);
  EXPECT_EQ(sim.tones()[0].end, sim.tones()[0].start + TimerCycles{231 * cycles_per_tone_period})
      << "the break ending outlasts the tone, which runs its full length";
}

TEST(CtrlBreak, AlsoEndsAPauseLikeAnyKeyDown) {
  SimulatedPlatform sim;
  sim.key_down_at(at_ticks(3), KeyDown::ctrl_break());
  const auto result = sim.run([](Console& console) {
    console.sleep_seconds(3);
    console.read_key();
  });
  EXPECT_EQ(sim.pauses()[0].end, at_ticks(3));
  EXPECT_EQ(result.outcome, Outcome::waiting_for_key) << "no key event, no end before a tone";
}

}  // namespace
}  // namespace zorvane

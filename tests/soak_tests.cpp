#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>

#include "console/simulated_platform.hpp"
#include "support/heap_count.hpp"
#include "support/scripted_run.hpp"

namespace zorvane {
namespace {

constexpr std::array<char, 6> make_letters = {'P', 'M', 'N', 'T', 'I', 'E'};

bool is_make_menu(const Cells& cells) {
  const std::string title = " Determine type";
  for (std::size_t k = 0; k < title.size(); ++k) {
    if (cells.at(3, 13 + static_cast<int>(k)).glyph != static_cast<std::uint8_t>(title[k])) {
      return false;
    }
  }
  return true;
}

// The make menu as it stands after one plain sequence of the make straight after the start-up.
Cells menu_after_one_sequence(char make) {
  testing::ScriptedRun run = testing::ScriptedRun::typing(std::string("\r") + make + "xxxx");
  run.run();
  return run.platform().shown();
}

// Keys that move any wait on and that the make menu ignores.
KeyEvent harmless_key(std::mt19937& random) {
  static constexpr std::array<KeyEvent, 8> keys = {
      KeyEvent{'1', 2},  KeyEvent{' ', 57}, KeyEvent{'\r', 28}, KeyEvent{27, 1},
      KeyEvent{'z', 44}, KeyEvent{0, 59},   KeyEvent{0, 72},    KeyEvent{3, 46},
  };
  return keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)];
}

// Many sequences over all makes with random type-ahead and random key-downs during pauses:
// every make menu after a sequence is the one a fresh sequence of that make leaves, and the
// heap does not grow.
TEST(Soak, TenThousandSequencesWithRandomTypeAheadLeaveTheSameScreens) {
  std::map<char, Cells> expected;
  for (const char make : make_letters) {
    expected[make] = menu_after_one_sequence(make);
    ASSERT_TRUE(is_make_menu(expected[make]));
  }

  constexpr int sequences = 10000;
  std::mt19937 random(20261223);
  testing::ScriptedRun run;
  run.keep(testing::Pictures::not_kept);
  SimulatedPlatform& sim = run.platform();
  int started = 0;
  int mismatches = 0;
  char last_make = 0;
  std::size_t heap_after_warm_up = 0;
  run.on_each_wait([&](const testing::WaitContext& wait) {
    if (wait.purpose == WaitPurpose::pause && random() % 3 == 0) {
      const TimerCycles into{static_cast<std::int64_t>(random() % (2 * timer_hz))};
      if (random() % 2 == 0) {
        sim.key_down_at(wait.now + into, KeyDown::modifier_only());
      } else {
        sim.key_at(wait.now + into, harmless_key(random));
      }
    }
    if (wait.purpose != WaitPurpose::key_event) {
      return;
    }
    if (is_make_menu(sim.shown())) {
      sim.clear_logs();  // the test's own records are not the program's memory
      if (last_make != 0 && !(sim.shown() == expected[last_make])) {
        ++mismatches;
      }
      if (started == 100) {
        heap_after_warm_up = testing::live_heap_bytes();
      }
      if (started == sequences) {
        sim.press_now(SimulatedPlatform::character('Q'));
        return;
      }
      last_make = make_letters[static_cast<std::size_t>(started++) % make_letters.size()];
      sim.press_now(SimulatedPlatform::character(last_make));
    }
    const auto extra_keys = random() % 3;
    for (unsigned k = 0; k <= extra_keys; ++k) {
      sim.press_now(harmless_key(random));
    }
  });
  const auto result = run.run();

  EXPECT_EQ(result.outcome, SimulatedPlatform::Outcome::ended);
  EXPECT_EQ(started, sequences);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(heap_after_warm_up, 0U);
  // The slack covers the few key-downs still scheduled at either moment; a leak of even one small
  // block a sequence would be hundreds of kilobytes over the run.
  constexpr std::size_t slack_bytes = 4096;
  EXPECT_LE(testing::live_heap_bytes(), heap_after_warm_up + slack_bytes)
      << "the heap grows with the number of sequences";
}

}  // namespace
}  // namespace zorvane

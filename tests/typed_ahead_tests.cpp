#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/simulated_platform.hpp"
#include "tests/support/screen_fixture.hpp"
#include "tests/support/scripted_run.hpp"

// Keys typed ahead, in virtual time: a prompt whose key is already queued still shows before it
// takes the key, and a burst of keys that overflows the queue loses its last keys whichever
// routine reads first.
namespace zorvane {
namespace {

using testing::ScriptedRun;
using Outcome = SimulatedPlatform::Outcome;

// The pauses of the start-up: two, then the splash's fourteen check pauses; the make menu's is
// the seventeenth, and the first sequence's come after it.
constexpr std::size_t first_check_pause = 2;
constexpr std::size_t first_sequence_pause = 17;

bool some_show_matches(const ScriptedRun& run, const std::string& fixture) {
  const Cells expected = testing::load_screen_fixture(fixture);
  return std::ranges::any_of(
      run.shows(), [&](const testing::ShowSnapshot& show) { return show.cells == expected; });
}

bool some_key_wait_matches(const ScriptedRun& run, const std::string& fixture) {
  const Cells expected = testing::load_screen_fixture(fixture);
  return std::ranges::any_of(run.key_waits(),
                             [&](const Cells& cells) { return cells == expected; });
}

struct FlashCase {
  const char* name;
  std::function<void(ScriptedRun&)> script;
  const char* picture;  // the prompt as drawn in full, before it takes its key
};

std::vector<FlashCase> flash_cases() {
  const KeyDown key_x = KeyDown::of(SimulatedPlatform::character('x'));
  const KeyDown key_y = KeyDown::of(SimulatedPlatform::character('y'));
  return {
      {"attach prompt, its key typed with the make key",
       [](ScriptedRun& run) {
         run.typed_at_key_wait(0, "\r");
         run.typed_at_key_wait(1, "Mx");
         run.typed_at_key_wait(2, "\r");
       },
       "sequence_attach_first"},
      // The timeout dialog takes the first key, the remove prompt the second.
      {"remove prompt, two keys typed in the comms dialog's three seconds",
       [key_x, key_y](ScriptedRun& run) {
         run.typed_at_key_wait(0, "\r");
         run.typed_at_key_wait(1, "P");
         run.typed_at_key_wait(2, "\r");
         run.typed_at_key_wait(3, "\r");
         run.into_pause(first_sequence_pause + 1, 10, key_x);
         run.into_pause(first_sequence_pause + 1, 10, key_y);
       },
       "sequence_panasonic_remove"},
      {"the splash's last line, a key typed during the check",
       [key_x](ScriptedRun& run) { run.into_pause(first_check_pause + 3, 5, key_x); },
       "startup_splash"},
  };
}

TEST(TypedAhead, APromptWhoseKeyIsQueuedStillReachesTheDisplay) {
  for (const FlashCase& test : flash_cases()) {
    SCOPED_TRACE(test.name);
    ScriptedRun run;
    test.script(run);
    EXPECT_EQ(run.run().outcome, Outcome::waiting_for_key);
    EXPECT_EQ(run.platform().console().queued_keys(), 0U) << "every key typed was taken";
    EXPECT_FALSE(some_key_wait_matches(run, test.picture)) << "the prompt did not wait";
    EXPECT_TRUE(some_show_matches(run, test.picture)) << "the prompt was never shown";
  }
}

// Sixteen keys go down together while the first read waits: the queue takes fifteen of them
// before the read takes the first, so the sixteenth is lost.
TEST(KeyBurst, SixteenKeysTogetherLoseTheLastWhicheverRoutineReadsFirst) {
  const std::vector<std::pair<const char*, std::function<void(Console&)>>> first_reads = {
      {"read_key", [](Console& console) { console.read_key(); }},
      {"wait_any_key", [](Console& console) { console.wait_any_key(); }},
  };
  const std::string burst = "ABCDEFGHIJKLMNOP";
  for (const auto& [name, first_read] : first_reads) {
    SCOPED_TRACE(name);
    ScriptedRun run;
    run.typed_at_key_wait(0, burst);
    std::string read_after_first;
    const auto result = run.run([&](Console& console) {
      first_read(console);
      while (true) {
        read_after_first += console.read_key();
      }
    });
    EXPECT_EQ(result.outcome, Outcome::waiting_for_key);
    EXPECT_EQ(read_after_first, burst.substr(1, 14));
  }
}

// Typed at once at the make menu after a Panasonic sequence: P starts a Panasonic sequence, the
// four a's and the ten x's are taken by its waits and the make menu, and the M, the sixteenth key,
// is lost; no Motorola sequence follows.
TEST(KeyBurst, AtTheMakeMenuTheSixteenthKeyIsLostAndTheMenuStays) {
  ScriptedRun run = ScriptedRun::typing("\rP\r\r\r\r");
  constexpr std::size_t make_menu_after_sequence = 6;
  run.typed_at_key_wait(make_menu_after_sequence, "PaaaaxxxxxxxxxxM");
  EXPECT_EQ(run.run().outcome, Outcome::waiting_for_key);
  const std::vector<Cells> key_waits = run.key_waits();
  ASSERT_EQ(key_waits.size(), make_menu_after_sequence + 2)
      << "the burst's sequence waits for no key; the make menu waits after it";
  EXPECT_TRUE(testing::screen_matches(key_waits.back(), "sequence_panasonic_make_menu"));
  EXPECT_EQ(run.platform().console().queued_keys(), 0U);
  // The burst ran a whole Panasonic sequence: its menu pause, the comms dialog's two and the
  // make menu's, each in full, since queued keys end no pause.
  const auto& pauses = run.platform().pauses();
  const std::size_t pauses_of_two_sequences = first_sequence_pause + 2 * 4;
  ASSERT_EQ(pauses.size(), pauses_of_two_sequences);
  for (std::size_t number = pauses_of_two_sequences - 4; number < pauses.size(); ++number) {
    EXPECT_FALSE(pauses[number].ended_early()) << "pause " << number;
  }
}

}  // namespace
}  // namespace zorvane

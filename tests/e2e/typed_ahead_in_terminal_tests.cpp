// Keys typed ahead on the real path: bytes arriving together in the pseudo-terminal, read by the
// real program, against the simulated console running the same script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "follower.hpp"

namespace zorvane::e2e {
namespace {

Press key(char character) {
  return Press{KeyDown::of(KeyEvent{static_cast<std::uint8_t>(character), 0}),
               std::string(1, character)};
}

std::vector<Press> keys(const std::string& characters) {
  std::vector<Press> presses;
  for (const char character : characters) {
    presses.push_back(key(character));
  }
  return presses;
}

LaunchOptions truecolor_terminal() {
  LaunchOptions options;
  options.term = "xterm-256color";
  options.colorterm = "truecolor";
  return options;
}

// The program ends by itself with status 0, its terminal settings put back.
::testing::AssertionResult ended_with_status_0(PtyTerminal& terminal) {
  const ProgramEnd end = terminal.wait_for_end();
  if (!end.exited || end.exit_status != 0) {
    return ::testing::AssertionFailure() << "the program did not exit with status 0\nstderr:\n"
                                         << terminal.program_errors();
  }
  if (!same_settings(terminal.settings(), terminal.settings_before())) {
    return ::testing::AssertionFailure() << "terminal settings differ";
  }
  return ::testing::AssertionSuccess();
}

struct WholeRun {
  std::string transcript;    // every byte the program wrote
  std::string title_corner;  // the title bar's code of the last make run, as the terminal shows it
};

std::string title_corner_of(const VtermScreen& screen) {
  std::string code;
  for (int column = 70; column <= 80; ++column) {
    code += utf8_of(screen.cell(1, column).character);
  }
  return code;
}

// The script in the terminal, picture for picture, to the program's end.
WholeRun whole_run(const Script& script) {
  ReferenceRun reference(script);
  reference.run();
  if (!reference.ended()) {
    ADD_FAILURE() << "the script does not end the program on the simulated console";
    return {};
  }
  PtyTerminal terminal(truecolor_terminal());
  Follower follower(reference, terminal, ColorMode::direct_rgb);
  EXPECT_TRUE(follower.follow_to_end());
  EXPECT_TRUE(ended_with_status_0(terminal));
  return WholeRun{terminal.transcript(), title_corner_of(terminal.screen())};
}

// The start-up's pauses and the make menu's, up to the first make key.
constexpr std::size_t pauses_before_first_sequence = 17;

// Two keys typed together during the comms dialog's three seconds of a Panasonic sequence: the
// timeout dialog takes one and the remove prompt the other, and the remove prompt, which waits
// for nothing, still reaches the terminal before it goes.
TEST(TypedAheadInTerminal, TheRemovePromptShowsEvenWithItsKeyQueued) {
  constexpr std::size_t comms_three_seconds = pauses_before_first_sequence + 1;
  const WholeRun run = whole_run([](const WaitInfo& wait) {
    if (wait.purpose == WaitPurpose::pause) {
      // Every other pause is hurried with a key that ends up ignored at the make menu.
      return wait.pauses_before == comms_three_seconds ? keys("ab") : keys("x");
    }
    if (wait.purpose != WaitPurpose::key_event) {
      return std::vector<Press>{};
    }
    // The make menu, the attach prompt, the make menu after the sequence (the hurrying x of the
    // Panasonic menu's pause is the model's key).
    const std::vector<std::vector<Press>> at_key_waits = {keys("P"), keys("1"), keys("Q")};
    const auto number = static_cast<std::size_t>(wait.key_waits_before);
    return number < at_key_waits.size() ? at_key_waits[number] : std::vector<Press>{};
  });
  EXPECT_NE(run.transcript.find("Please remove the phone"), std::string::npos);
}

// Sixteen keys typed at once at the make menu after a Panasonic sequence: the queue takes fifteen
// of them before the menu's read takes the P, so the M is lost, the Panasonic sequence runs on
// the four a's, the ten x's are ignored at the make menu, and the menu stays, waiting for the Q.
// Every pause is hurried with an x; those of the burst's sequence join the queue behind the
// burst and are ignored at the make menu too.
TEST(TypedAheadInTerminal, ABurstOfSixteenKeysAtTheMakeMenuLosesTheLast) {
  const WholeRun run = whole_run([](const WaitInfo& wait) {
    if (wait.purpose == WaitPurpose::pause) {
      return keys("x");
    }
    if (wait.purpose != WaitPurpose::key_event) {
      return std::vector<Press>{};
    }
    // The make menu, the attach prompt, the make menu after the sequence (the hurrying x's take
    // the other waits), and the make menu after the burst's sequence.
    const std::vector<std::vector<Press>> at_key_waits = {keys("P"), keys("1"),
                                                          keys("PaaaaxxxxxxxxxxM"), keys("Q")};
    const auto number = static_cast<std::size_t>(wait.key_waits_before);
    return number < at_key_waits.size() ? at_key_waits[number] : std::vector<Press>{};
  });
  EXPECT_EQ(run.title_corner, "Tacs P 0000") << "a Motorola sequence ran on the lost M";
}

}  // namespace
}  // namespace zorvane::e2e

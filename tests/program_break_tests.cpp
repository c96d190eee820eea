#include <gtest/gtest.h>

#include <string>

#include "console/simulated_platform.hpp"
#include "flow/program.hpp"

namespace zorvane {
namespace {

using Outcome = SimulatedPlatform::Outcome;

std::string text_at(const Cells& cells, int row, int column, std::size_t length) {
  std::string text;
  for (std::size_t k = 0; k < length; ++k) {
    text += static_cast<char>(cells.at(row, column + static_cast<int>(k)).glyph);
  }
  return text;
}

bool screen_holds(const Cells& cells, const std::string& text) {
  for (int row = 1; row <= screen_rows; ++row) {
    if (text_at(cells, row, 1, screen_columns).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Runs the program answering every wait for a key at once with a key of the text (the last one
// again when it runs out), with a Ctrl+Break at the given wait for a key; the picture at each
// wait for a key is kept.
struct BreakRun {
  SimulatedPlatform sim;
  std::vector<Cells> key_waits;
  SimulatedPlatform::RunResult result;

  BreakRun(const std::string& keys, std::size_t break_at_key_wait) {
    sim.on_wait([&, keys, break_at_key_wait](const SimulatedPlatform::WaitPoint& wait) {
      if (wait.purpose != WaitPurpose::key_event) {
        return;
      }
      const std::size_t number = key_waits.size();
      key_waits.push_back(sim.shown());
      if (number == break_at_key_wait) {
        sim.key_down_at(wait.now, KeyDown::ctrl_break());
      }
      sim.press_now(SimulatedPlatform::character(keys[std::min(number, keys.size() - 1)]));
    });
    result = sim.run(run_program);
  }
};

// A Ctrl+Break at the attach prompt is noticed at the tone that opens the link set-up: no cell
// of the comms dialog is drawn, the message is written from row 25 (so the screen scrolls) in
// the colours its cells already had, and one more key ends the program.
TEST(ProgramBreak, AtTheAttachPromptEndsAtTheLinkSetUpsToneBeforeItsDialog) {
  BreakRun run("\rM", 2);
  ASSERT_EQ(run.result.outcome, Outcome::ended);
  EXPECT_EQ(run.result.exit_status, 0);
  for (const auto& tone : run.sim.tones()) {
    EXPECT_NE(tone.tone.divisor, 29829) << "the timeout dialog never sounds";
  }
  EXPECT_EQ(run.sim.tones().size(), 2U) << "only the splash's two tones sounded";
  const Cells& last = run.key_waits.back();
  EXPECT_FALSE(screen_holds(last, "Comms initialise"));
  EXPECT_EQ(text_at(last, 24, 1, 7), "*Break*");
  EXPECT_EQ(text_at(last, 25, 1, 31), "Hit any key to return to system");
  const Cells& shown = run.sim.shown();
  EXPECT_EQ(text_at(shown, 23, 1, 7), "*Break*") << "the last line end scrolled once more";
  EXPECT_EQ(text_at(shown, 24, 1, 31), "Hit any key to return to system");
  EXPECT_TRUE(run.sim.cursor_visible());
  EXPECT_EQ(run.sim.cursor().row, 25);
  EXPECT_EQ(run.sim.cursor().column, 1);
}

// A Ctrl+Break during the check animation ends its pause and is noticed at the first of the two
// tones, after "Checked: OK": the message goes from the print position that line left, keeping
// the colours of the side buttons and the background under it.
TEST(ProgramBreak, DuringTheSplashEndsAfterTheAnimation) {
  SimulatedPlatform sim;
  const Instant in_the_animation{3 * timer_hz};
  sim.key_down_at(in_the_animation, KeyDown::ctrl_break());
  Cells before_message;
  sim.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
    if (wait.purpose == WaitPurpose::pause) {
      before_message = sim.shown();
    }
    if (wait.purpose == WaitPurpose::key_event) {
      sim.press_now(SimulatedPlatform::character('x'));
    }
  });
  const auto result = sim.run(run_program);
  ASSERT_EQ(result.outcome, Outcome::ended);
  EXPECT_TRUE(sim.tones().empty());
  const Cells& shown = sim.shown();
  EXPECT_EQ(text_at(shown, 18, 33, 11), "Checked: OK");
  EXPECT_EQ(text_at(shown, 19, 1, 7), "*Break*");
  EXPECT_EQ(text_at(shown, 20, 1, 31), "Hit any key to return to system");
  for (int column = 1; column <= 7; ++column) {
    EXPECT_EQ(shown.at(19, column).attribute, before_message.at(19, column).attribute) << column;
  }
  EXPECT_EQ(sim.cursor().row, 21);
  EXPECT_EQ(sim.cursor().column, 1);
}

}  // namespace
}  // namespace zorvane

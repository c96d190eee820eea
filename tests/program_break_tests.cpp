#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/simulated_platform.hpp"
#include "tests/support/scripted_run.hpp"

namespace zorvane {
namespace {

using testing::ScriptedRun;
using testing::WaitSnapshot;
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

// A Ctrl+Break at the attach prompt is noticed at the tone that opens the link set-up: no cell
// of the comms dialog is drawn, the message is written from row 25 (so the screen scrolls) in
// the colours its cells already had, and one more key ends the program.
TEST(ProgramBreak, AtTheAttachPromptEndsAtTheLinkSetUpsToneBeforeItsDialog) {
  const KeyEvent key_m = SimulatedPlatform::character('M');
  ScriptedRun run = ScriptedRun::typing("\rM");
  // The Ctrl+Break goes down with the key at the attach prompt; every later wait gets an M.
  run.at_key_wait(2, {KeyDown::ctrl_break(), KeyDown::of(key_m)});
  run.then_always(key_m);
  const auto result = run.run();
  ASSERT_EQ(result.outcome, Outcome::ended);
  EXPECT_EQ(result.exit_status, 0);
  const SimulatedPlatform& sim = run.platform();
  for (const auto& tone : sim.tones()) {
    EXPECT_NE(tone.tone.divisor, 29829) << "the timeout dialog never sounds";
  }
  EXPECT_EQ(sim.tones().size(), 2U) << "only the splash's two tones sounded";
  const Cells last = run.key_waits().back();
  EXPECT_FALSE(screen_holds(last, "Comms initialise"));
  EXPECT_EQ(text_at(last, 24, 1, 7), "*Break*");
  EXPECT_EQ(text_at(last, 25, 1, 31), "Hit any key to return to system");
  const Cells& shown = sim.shown();
  EXPECT_EQ(text_at(shown, 23, 1, 7), "*Break*") << "the last line end scrolled once more";
  EXPECT_EQ(text_at(shown, 24, 1, 31), "Hit any key to return to system");
  EXPECT_TRUE(sim.cursor_visible());
  EXPECT_EQ(sim.cursor().row, 25);
  EXPECT_EQ(sim.cursor().column, 1);
}

// A Ctrl+Break during the check animation ends its pause and is noticed at the first of the two
// tones, after "Checked: OK": the message goes from the print position that line left, keeping
// the colours of the side buttons and the background under it.
TEST(ProgramBreak, DuringTheSplashEndsAfterTheAnimation) {
  ScriptedRun run;
  const Instant in_the_animation{3 * timer_hz};
  run.platform().key_down_at(in_the_animation, KeyDown::ctrl_break());
  run.then_always(SimulatedPlatform::character('x'));
  const auto result = run.run();
  ASSERT_EQ(result.outcome, Outcome::ended);
  const SimulatedPlatform& sim = run.platform();
  EXPECT_TRUE(sim.tones().empty());
  // The picture of the last pause, before the message.
  const auto last_pause =
      std::find_if(run.waits().rbegin(), run.waits().rend(),
                   [](const WaitSnapshot& wait) { return wait.purpose == WaitPurpose::pause; });
  ASSERT_NE(last_pause, run.waits().rend());
  const Cells& before_message = last_pause->cells;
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

// The real program in a pseudo-terminal, against the simulated console running the same script.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "console/terminal/picture_writer.hpp"
#include "follower.hpp"
#include "terminal_state.hpp"

namespace zorvane::e2e {
namespace {

Press key(char character) {
  return Press{KeyDown::of(KeyEvent{static_cast<std::uint8_t>(character), 0}),
               std::string(1, character)};
}
Press extended_key(std::uint8_t scan, std::string bytes) {
  return Press{KeyDown::of(KeyEvent{0, scan}), std::move(bytes)};
}
Press interrupt() { return Press{KeyDown::ctrl_break(), "", true}; }

// The kitty keyboard protocol's reports: a press and its release.
std::string kitty_report(int code, int modifiers, std::string_view text = {}) {
  const std::string key = std::to_string(code);
  const std::string mods = std::to_string(modifiers);
  std::string press = "\x1b[" + key + ";" + mods;
  if (!text.empty()) {
    press += ";" + std::string(text);
  }
  return press + "u\x1b[" + key + ";" + mods + ":3u";
}
Press kitty_shift() { return Press{KeyDown::modifier_only(), kitty_report(57441, 2)}; }
Press kitty_letter(char letter) {
  return Press{KeyDown::of(KeyEvent{static_cast<std::uint8_t>(letter), 0}),
               kitty_report(letter, 1, std::to_string(int{letter}))};
}
Press kitty_enter() { return Press{KeyDown::of(KeyEvent{13, 0}), kitty_report(13, 1)}; }
Press kitty_ctrl_pause() { return Press{KeyDown::ctrl_break(), kitty_report(57362, 5)}; }

// Pauses are hurried with a key that the make menu ignores; the waits for a key take the keys
// given, one list a wait.
Script hurried(std::vector<std::vector<Press>> at_key_waits, const Press& hurry = key('x')) {
  return [at_key_waits = std::move(at_key_waits), hurry](const WaitInfo& wait) {
    if (wait.purpose == WaitPurpose::pause) {
      return std::vector<Press>{hurry};
    }
    const auto number = static_cast<std::size_t>(wait.key_waits_before);
    if (wait.purpose == WaitPurpose::key_event && number < at_key_waits.size()) {
      return at_key_waits[number];
    }
    return std::vector<Press>{};
  };
}

struct ModeCase {
  const char* test_name;
  const char* term;
  const char* colorterm;
  ColorMode mode;
};

constexpr ModeCase truecolor{"Direct", "xterm-256color", "truecolor", ColorMode::direct_rgb};
constexpr ModeCase indexed{"Indexed256", "xterm-256color", "", ColorMode::indexed256};
constexpr ModeCase ansi{"Ansi16", "xterm", "", ColorMode::ansi16};

LaunchOptions launch(const ModeCase& mode, int rows = 25, int columns = 80) {
  LaunchOptions options;
  options.rows = rows;
  options.columns = columns;
  options.term = mode.term;
  options.colorterm = mode.colorterm;
  return options;
}

// The whole script in the terminal, picture for picture as on the simulated console, to a clean
// end.
void expect_whole_run(const Script& script, const LaunchOptions& options, ColorMode mode,
                      Outside outside = Outside::unchecked) {
  ReferenceRun reference(script);
  reference.run();
  ASSERT_TRUE(reference.ended());
  PtyTerminal terminal(options);
  Follower follower(reference, terminal, mode);
  follower.check_outside(outside);
  EXPECT_TRUE(follower.follow_to_end());
  EXPECT_TRUE(ended_cleanly(terminal));
}

class ProgramInTerminal : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ProgramInTerminal, StartsUpRunsAProgrammingSequenceAndQuits) {
  const ModeCase& mode = GetParam();
  expect_whole_run(hurried({{key('M')}, {key('a')}, {key('1')}, {key('Q')}}), launch(mode),
                   mode.mode);
}

INSTANTIATE_TEST_SUITE_P(ColourModes, ProgramInTerminal,
                         ::testing::Values(truecolor, indexed, ansi),
                         [](const ::testing::TestParamInfo<ModeCase>& param_info) {
                           return std::string(param_info.param.test_name);
                         });

// Every make in turn and Q: the real program passes through every picture of the simulated one.
TEST(ProgramInTerminal, RunsEveryMakeAndQuits) {
  std::vector<std::vector<Press>> keys;
  for (const char make : std::string("PMNTIE")) {
    keys.push_back({key(make)});
    for (int wait = 0; wait < 4; ++wait) {
      keys.push_back({key('1')});
    }
  }
  keys.push_back({key('Q')});
  expect_whole_run(hurried(keys, key('1')), launch(truecolor), truecolor.mode);
}

TEST(ProgramInLargerTerminal, KeepsThePictureTopLeftAndTheRestBlank) {
  expect_whole_run(
      hurried({{key('I')}, {extended_key(59, "\x1bOP")}, {extended_key(80, "\x1b[B")}, {key('q')}}),
      launch(indexed, 30, 100), indexed.mode, Outside::blank);
}

TEST(ProgramInTerminal, EndsWithTheBreakMessageAfterSigintAndAKey) {
  expect_whole_run(hurried({{interrupt(), key('M')}, {key('a')}, {key('1')}, {key(' ')}}),
                   launch(truecolor), truecolor.mode);
}

// Three hundred keys and a Ctrl+Pause in one read at the make menu: more key-downs than the
// platform keeps between reads, yet the break still ends the program at the next tone.
TEST(ProgramInTerminal, KeepsTheBreakThatEndsABurstLongerThanItsKeyDownBuffer) {
  std::vector<Press> burst(300, key('x'));
  burst.push_back(kitty_ctrl_pause());
  expect_whole_run(hurried({burst, {key('M')}, {key('a')}, {key('1')}, {key(' ')}}),
                   launch(truecolor), truecolor.mode);
}

// The Linux console's keys: its F1 to F5, and its Pause key, which ends a pause as a key-down
// without an event, so that the waits for a key that follow still wait.
TEST(ProgramInLinuxConsole, TakesTheConsolesOwnKeySequences) {
  const Press pause_key{KeyDown::modifier_only(), "\x1b[P"};
  LaunchOptions options = launch(ansi);
  options.term = "linux";
  expect_whole_run(hurried({{key('\r')},
                            {key('E')},
                            {extended_key(59, "\x1b[[A")},
                            {extended_key(63, "\x1b[[E")},
                            {key('x')},
                            {key('x')},
                            {key('q')}},
                           pause_key),
                   options, ansi.mode);
}

// The ways out by signal, taken while the program waits at the make menu.
class SignalWayOut : public ::testing::TestWithParam<int> {};

TEST_P(SignalWayOut, PutsTheTerminalBackAndEndsByTheSignal) {
  const int signal_number = GetParam();
  ReferenceRun reference(hurried({}));
  reference.run();
  ASSERT_FALSE(reference.ended());
  PtyTerminal terminal(launch(truecolor));
  Follower follower(reference, terminal, truecolor.mode);
  ASSERT_TRUE(follower.follow_to_end());
  terminal.send_signal(signal_number);
  const ProgramEnd end = terminal.wait_for_end();
  ASSERT_TRUE(end.ended);
  EXPECT_TRUE(end.killed);
  EXPECT_EQ(end.signal_number, signal_number);
  EXPECT_TRUE(terminal_put_back(terminal));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWayOut,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV,
                                           SIGABRT),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

TEST(ProgramInTerminal, EndsPromptlyWhenTheTerminalHangsUp) {
  ReferenceRun reference(hurried({}));
  reference.run();
  PtyTerminal terminal(launch(truecolor));
  Follower follower(reference, terminal, truecolor.mode);
  ASSERT_TRUE(follower.follow_to_end());
  terminal.hang_up();
  // Hung up, the program gets SIGHUP and its reads fail; either way it ends, and does not spin.
  const ProgramEnd end = terminal.wait_for_end();
  ASSERT_TRUE(end.ended);
  EXPECT_TRUE((end.killed && end.signal_number == SIGHUP) || (end.exited && end.exit_status == 1));
}

TEST(ProgramInTerminal, GivesTheTerminalBackWhileStoppedAndRepaintsWhenContinued) {
  ReferenceRun reference(hurried({}));
  reference.run();
  LaunchOptions options = launch(truecolor);
  options.term = "xterm-kitty";
  options.speaks_keyboard_protocol = true;
  PtyTerminal terminal(options);
  Follower follower(reference, terminal, truecolor.mode);
  ASSERT_TRUE(follower.follow_to_end());
  const int menu = follower.current_state();

  terminal.send_signal(SIGTSTP);
  PtyTerminal::Event event = PtyTerminal::Event::frame;
  while (event != PtyTerminal::Event::stopped) {
    ASSERT_TRUE(follower.take_event(event));
    ASSERT_NE(event, PtyTerminal::Event::ended);
  }
  EXPECT_TRUE(same_settings(terminal.settings(), terminal.settings_before()));
  EXPECT_TRUE(terminal.screen().cursor_visible());
  EXPECT_GT(last_of(terminal.transcript(), "\x1b[<u"), last_of(terminal.transcript(), "\x1b[>"));
  const int shows_before_continue = follower.visit(static_cast<std::size_t>(menu)).shows;

  // The shell writes meanwhile; the whole picture comes back all the same.
  terminal.screen().feed("\x1b[2J\x1b[H$ fg\r\n");
  terminal.send_signal(SIGCONT);
  while (follower.visit(static_cast<std::size_t>(menu)).shows == shows_before_continue) {
    ASSERT_TRUE(follower.take_event(event));
    ASSERT_NE(event, PtyTerminal::Event::ended);
  }
  EXPECT_EQ(follower.current_state(), menu);
  EXPECT_FALSE(terminal.screen().cursor_visible());
  EXPECT_FALSE(same_settings(terminal.settings(), terminal.settings_before()));
  EXPECT_GT(last_of(terminal.transcript(), "\x1b[>"), last_of(terminal.transcript(), "\x1b[<u"));

  // Stopped from elsewhere with SIGSTOP, the program cannot give the terminal back; continued,
  // it repaints and pushes no second set of keyboard flags.
  terminal.send_signal(SIGSTOP);
  while (event != PtyTerminal::Event::stopped) {
    ASSERT_TRUE(follower.take_event(event));
  }
  const int shows_before_second_continue = follower.visit(static_cast<std::size_t>(menu)).shows;
  terminal.send_signal(SIGCONT);
  while (follower.visit(static_cast<std::size_t>(menu)).shows == shows_before_second_continue) {
    ASSERT_TRUE(follower.take_event(event));
    ASSERT_NE(event, PtyTerminal::Event::ended);
  }

  terminal.type("Q");
  const ProgramEnd end = terminal.wait_for_end();
  EXPECT_TRUE(end.exited);
  EXPECT_TRUE(terminal_put_back(terminal));
}

TEST(ProgramInTerminal, ShowsANoticeWhileTooSmallAndThePictureAgainWhenLargeEnough) {
  ReferenceRun reference(hurried({}));
  reference.run();
  PtyTerminal terminal(launch(truecolor));
  Follower follower(reference, terminal, truecolor.mode);
  ASSERT_TRUE(follower.follow_to_end());
  const int menu = follower.current_state();

  terminal.resize(20, 61);
  ASSERT_EQ(terminal.next_event(), PtyTerminal::Event::frame);
  const std::string notice(terminal::too_small_notice);
  std::string row_ten;
  for (int column = 9; column < 9 + static_cast<int>(notice.size()); ++column) {
    row_ten += static_cast<char>(terminal.screen().cell(10, column).character);
  }
  EXPECT_EQ(row_ten, notice) << terminal.screen().text();
  EXPECT_EQ(terminal.screen().cell(1, 1).character, U' ');
  EXPECT_EQ(terminal.screen().cell(20, 61).character, U' ');

  terminal.resize(28, 90);
  follower.check_outside(Outside::blank);
  PtyTerminal::Event event = PtyTerminal::Event::frame;
  ASSERT_TRUE(follower.take_event(event));
  EXPECT_EQ(event, PtyTerminal::Event::frame);
  EXPECT_EQ(follower.current_state(), menu);

  terminal.type("Q");
  const ProgramEnd end = terminal.wait_for_end();
  EXPECT_TRUE(end.exited);
  EXPECT_TRUE(terminal_put_back(terminal));
}

// Keys that the make menu ignores leave the picture as it is: the program waits again and writes
// nothing at all, not even the brackets of an empty update.
TEST(ProgramInTerminal, WritesNothingForKeysThatChangeNothing) {
  ReferenceRun reference(hurried({}));
  reference.run();
  PtyTerminal terminal(launch(truecolor));
  Follower follower(reference, terminal, truecolor.mode);
  ASSERT_TRUE(follower.follow_to_end());
  const std::size_t written_at_the_menu = terminal.transcript().size();
  for (const char ignored : std::string("xyz0 ,.-9")) {
    terminal.type(std::string(1, ignored));
    ASSERT_EQ(terminal.next_event(), PtyTerminal::Event::frame);
  }
  EXPECT_EQ(terminal.transcript().substr(written_at_the_menu), "");
  terminal.type("Q");
  EXPECT_TRUE(ended_cleanly(terminal));
}

// A terminal that speaks the kitty keyboard protocol: bare Shift ends a pause without a key in
// the queue, releases are no key-downs, Ctrl+Pause is Ctrl+Break; and the blinking goes on in
// pauses and in the wait for a key.
TEST(ProgramInKittyTerminal, TakesModifierPressesReleasesAndCtrlPause) {
  constexpr std::size_t pause_left_to_run = 3;  // the first of the check animation's pauses
  ReferenceRun reference([](const WaitInfo& wait) -> std::vector<Press> {
    if (wait.purpose == WaitPurpose::pause) {
      if (wait.pauses_before == pause_left_to_run - 1) {
        return {};
      }
      return {kitty_shift()};
    }
    if (wait.purpose != WaitPurpose::key_event) {
      return {};
    }
    switch (wait.key_waits_before) {
      case 0:  // the splash, waiting with its warning blinking
        return {kitty_enter()};
      case 1:  // the make menu
        return {kitty_letter('m')};
      case 2:  // the attach prompt
        return {kitty_letter('a')};
      case 3:  // the model menu
        return {kitty_ctrl_pause(), kitty_letter('1')};
      case 4:  // the break message
        return {kitty_letter('z')};
      default:
        return {};
    }
  });
  reference.run();
  ASSERT_TRUE(reference.ended());
  // Two blink changes seen at the splash's wait before Enter.
  for (Step& step : reference.steps()) {
    if (step.presses.front().bytes == kitty_enter().bytes) {
      step.blink_frames = 2;
    }
  }
  LaunchOptions options = launch(truecolor);
  options.term = "xterm-kitty";
  options.speaks_keyboard_protocol = true;
  PtyTerminal terminal(options);
  Follower follower(reference, terminal, truecolor.mode);
  EXPECT_TRUE(follower.follow_to_end());
  const ProgramEnd end = terminal.wait_for_end();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_NE(terminal.transcript().find("\x1b[>27u"), std::string::npos);
  EXPECT_TRUE(terminal_put_back(terminal));
  // The pause left to run out blinked while it lasted.
  const std::size_t unhurried = reference.pause_states()[pause_left_to_run - 1];
  EXPECT_GE(follower.visit(unhurried).blink_frames, 1);
}

// Keyboard noise that moves every wait of a sequence on and that the make menu ignores: no make
// letter and no Q in either case, but broken sequences, Escapes, controls and stray UTF-8.
std::string keyboard_noise(std::mt19937& random) {
  static constexpr std::string_view pieces[] = {
      "1",     " ",        "\r",        "\t",       "\x03",   "\x7f", "\x1b",
      "\x1b[", "\x1b[1;5", "\x1bO",     "\x1b[24~", "\x1b[A", "\xc3", "\xc3\xa9",
      "\xff",  "9",        "\x1b[200~", "\x1b]",    "#",      "\x1bx"};
  std::string noise;
  const auto count = 1 + random() % 4;
  for (unsigned k = 0; k < count; ++k) {
    noise += pieces[random() % std::size(pieces)];
  }
  return noise;
}

// A storm of resizes and keyboard noise while a programming sequence runs: the program lives
// through it, shows the exact picture at the size it is left with, and gives the terminal back.
TEST(ProgramInAStorm, SurvivesResizesAndNoiseDuringASequence) {
  ReferenceRun to_menu(hurried({}));
  to_menu.run();
  ReferenceRun after_sequence(
      hurried({{key('M')}, {key('1')}, {key('1')}, {key('1')}, {key('1')}}, key('1')));
  after_sequence.run();
  const Cells& menu_after_motorola = after_sequence.states().back();

  PtyTerminal terminal(launch(indexed));
  Follower follower(to_menu, terminal, indexed.mode);
  ASSERT_TRUE(follower.follow_to_end());
  terminal.type("M");

  std::mt19937 random(20261223);
  int rows = 25;
  int columns = 80;
  for (int gust = 0; gust < 40; ++gust) {
    const int new_rows = 10 + static_cast<int>(random() % 30);
    const int new_columns = 40 + static_cast<int>(random() % 80);
    if (new_rows == rows && new_columns == columns) {
      continue;
    }
    rows = new_rows;
    columns = new_columns;
    terminal.resize(rows, columns);
    terminal.type(keyboard_noise(random));
    ASSERT_NE(terminal.next_event(), PtyTerminal::Event::timed_out) << "gust " << gust;
    ASSERT_FALSE(terminal.ended()) << "gust " << gust << ": " << terminal.program_errors();
  }
  terminal.resize(25, 80);
  // The last gust may end inside a sequence ("\x1b[1;5"), and a Q typed within the Escape
  // timeout would finish it. Enter ends every such sequence at once, and the make menu ignores it.
  terminal.type("\r");
  // Whatever wait the noise left the program in, single keys take it on to the make menu: each
  // once the last has changed the picture (a key that comes during a tone waits in the queue,
  // and a queue overflowing with keys would lose some).
  for (int key_count = 0;
       !match_picture(terminal.screen(), menu_after_motorola, indexed.mode).matches; ++key_count) {
    ASSERT_LT(key_count, 40)
        << match_picture(terminal.screen(), menu_after_motorola, indexed.mode).differences;
    const std::string before = terminal.screen().text();
    terminal.type("1");
    while (terminal.screen().text() == before) {
      ASSERT_EQ(terminal.next_event(), PtyTerminal::Event::frame);
    }
  }
  terminal.type("Q");
  EXPECT_TRUE(ended_cleanly(terminal));
}

}  // namespace
}  // namespace zorvane::e2e

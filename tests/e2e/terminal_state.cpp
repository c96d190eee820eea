/*
 * Checks what the program's end leaves behind in the pseudo-terminal. The wait for exit comes
 * first, then the settings, the emulated screen's cursor and the recorded bytes are examined in
 * turn, and the first mismatch becomes the failure message. The last check writes to the emulated
 * screen, so it alters the state the others read.
 */
#include "terminal_state.hpp"

namespace zorvane::e2e {

namespace {

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  // Stepping on by one byte rather than by the part's length counts overlapping matches too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

std::size_t last_of(const std::string& text, std::string_view part) {
  const std::size_t found = text.rfind(part);
  return found == std::string::npos ? 0 : found + 1;
}

::testing::AssertionResult terminal_put_back(PtyTerminal& terminal) {
  if (!same_settings(terminal.settings(), terminal.settings_before())) {
    return ::testing::AssertionFailure()
           << "terminal settings differ\nbefore " << describe_settings(terminal.settings_before())
           << "\nafter  " << describe_settings(terminal.settings());
  }
  if (!terminal.screen().cursor_visible()) {
    return ::testing::AssertionFailure() << "the cursor is still hidden";
  }
  const std::string& bytes = terminal.transcript();
  // The later of the two sequences decides. If neither was sent, both sides are 0 and the check
  // passes; an "off" with no "on" gives at least 1 > 0 and fails.
  if (last_of(bytes, "\x1b[?7l") > last_of(bytes, "\x1b[?7h")) {
    return ::testing::AssertionFailure() << "autowrap left off";
  }
  if (last_of(bytes, "\x1b[?2026h") > last_of(bytes, "\x1b[?2026l")) {
    return ::testing::AssertionFailure() << "a synchronized update left open";
  }
  if (last_of(bytes, "\x1b[>") > last_of(bytes, "\x1b[<u") ||
      count_of(bytes, "\x1b[>") != count_of(bytes, "\x1b[<u")) {
    return ::testing::AssertionFailure() << "the keyboard protocol's flags left pushed";
  }
  // The X stands in for the shell's next output. Written at column 1, it moves the cursor to
  // column 2, so the cell to read is 2 - 1.
  terminal.screen().feed("X");
  const TerminalCell written =
      terminal.screen().cell(terminal.screen().cursor_row(), terminal.screen().cursor_column() - 1);
  if (written.character != U'X' || written.foreground.kind != TerminalColor::Kind::default_color ||
      written.background.kind != TerminalColor::Kind::default_color) {
    return ::testing::AssertionFailure() << "the shell would write in the program's colours";
  }
  return ::testing::AssertionSuccess();
}

// The program ends by itself with status 0 and leaves the terminal as it found it.
::testing::AssertionResult ended_cleanly(PtyTerminal& terminal) {
  const ProgramEnd end = terminal.wait_for_end();
  if (!end.exited || end.exit_status != 0) {
    return ::testing::AssertionFailure()
           << "the program did not exit with status 0 (ended " << end.ended << ", killed "
           << end.killed << ", signal " << end.signal_number << ", status " << end.exit_status
           << ")";
  }
  return terminal_put_back(terminal);
}

}  // namespace zorvane::e2e

// Started without a terminal, the program says so in one line and ends with status 1, having
// written nothing else anywhere.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "child_process.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::e2e {
namespace {

// Runs the program with the given standard input; its standard output and error are pipes.
ChildOutcome run_with_input(int input_fd) {
  return run_to_end(ZORVANE_BINARY, {}, {"TERM=xterm-256color"}, ChildStreams{input_fd, -1});
}

TEST(ProgramWithoutTerminal, SaysSoInOneLineAndEndsWithStatusOne) {
  std::array<int, 2> input{};
  ASSERT_EQ(pipe(input.data()), 0);
  const ChildOutcome outcome = run_with_input(input[0]);
  close(input[0]);
  close(input[1]);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors,
            "zorvane: needs a terminal on standard input and output, or a display for --window\n");
}

TEST(ProgramWithoutTerminal, LeavesATerminalOnInputUntouchedWhenOutputIsNone) {
  const harness::PseudoTerminal terminal;
  const struct termios before = terminal.settings();
  const ChildOutcome outcome = run_with_input(terminal.terminal_fd());
  const struct termios after = terminal.settings();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors,
            "zorvane: needs a terminal on standard input and output, or a display for --window\n");
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  // Nothing was written to the terminal either.
  EXPECT_EQ(terminal.written_so_far(), "");
}

}  // namespace
}  // namespace zorvane::e2e

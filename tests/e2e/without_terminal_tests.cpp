// Started without a terminal, the program says so in one line and ends with status 1, having
// written nothing else anywhere.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "child_process.hpp"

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
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  struct termios before {};
  tcgetattr(terminal, &before);
  const ChildOutcome outcome = run_with_input(terminal);
  struct termios after {};
  tcgetattr(terminal, &after);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors,
            "zorvane: needs a terminal on standard input and output, or a display for --window\n");
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  // Nothing was written to the terminal either.
  fcntl(controller, F_SETFL, O_NONBLOCK);
  std::array<char, 64> bytes{};
  EXPECT_LE(read(controller, bytes.data(), bytes.size()), 0);
  close(controller);
  close(terminal);
}

}  // namespace
}  // namespace zorvane::e2e

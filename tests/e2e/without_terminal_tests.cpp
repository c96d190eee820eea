// Started without a terminal, the program says so in one line and ends with status 1, having
// written nothing else anywhere.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zorvane::e2e {
namespace {

std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> bytes{};
  ssize_t count = 0;
  while ((count = read(fd, bytes.data(), bytes.size())) > 0) {
    text.append(bytes.data(), static_cast<std::size_t>(count));
  }
  return text;
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs the program with the given standard input; its standard output and error are pipes.
Outcome run_with_input(int input_fd) {
  std::array<int, 2> output{};
  std::array<int, 2> errors{};
  EXPECT_EQ(pipe(output.data()), 0);
  EXPECT_EQ(pipe(errors.data()), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input_fd, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    char* const arguments[] = {const_cast<char*>(ZORVANE_BINARY), nullptr};
    char term[] = "TERM=xterm-256color";
    char* const environment[] = {term, nullptr};
    execve(ZORVANE_BINARY, arguments, environment);
    _exit(127);
  }
  close(output[1]);
  close(errors[1]);
  Outcome outcome;
  outcome.output = read_all(output[0]);
  outcome.errors = read_all(errors[0]);
  close(output[0]);
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(ProgramWithoutTerminal, SaysSoInOneLineAndEndsWithStatusOne) {
  std::array<int, 2> input{};
  ASSERT_EQ(pipe(input.data()), 0);
  const Outcome outcome = run_with_input(input[0]);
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
  const Outcome outcome = run_with_input(terminal);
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

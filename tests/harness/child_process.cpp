#include "child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

namespace zorvane::e2e {

namespace {

// The strings as the null-ended array of pointers that execve takes; the strings must outlive it.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& each : strings) {
    pointers.push_back(each.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// All that the descriptor gives until its end.
std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> bytes{};
  ssize_t count = 0;
  while ((count = read(fd, bytes.data(), bytes.size())) > 0) {
    text.append(bytes.data(), static_cast<std::size_t>(count));
  }
  return text;
}

}  // namespace

ChildOutcome run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, ChildStreams streams) {
  std::array<int, 2> input{};
  std::array<int, 2> output{};
  std::array<int, 2> errors{};
  EXPECT_EQ(pipe(input.data()), 0);
  EXPECT_EQ(pipe(output.data()), 0);
  EXPECT_EQ(pipe(errors.data()), 0);
  std::vector<std::string> argument_strings = {program};
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_strings = environment;
  const std::vector<char*> argv = pointers_to(argument_strings);
  const std::vector<char*> envp = pointers_to(environment_strings);
  const pid_t child = fork();
  if (child == 0) {
    dup2(streams.input >= 0 ? streams.input : input[0], STDIN_FILENO);
    dup2(streams.output >= 0 ? streams.output : output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(input[0]);
  close(input[1]);
  close(output[1]);
  close(errors[1]);
  ChildOutcome outcome;
  outcome.output = read_all(output[0]);
  outcome.errors = read_all(errors[0]);
  close(output[0]);
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace zorvane::e2e

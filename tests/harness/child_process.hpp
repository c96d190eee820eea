#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Programs that a test or a benchmark starts: how they are named, what they are given, and
// their end, whether the test waits for it or cuts it short.
namespace zorvane::harness {

// A program to start: its path (or a bare name looked up on PATH), its arguments after its
// name, and its whole environment.
struct Command {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

// This process's environment entries of the given names, for what must go along to a child
// (the sanitizers' settings, say).
std::vector<std::string> passed_on(std::initializer_list<const char*> names);
// This process's whole environment.
std::vector<std::string> this_environment();

// A command's argv and envp as exec takes them. Made before a fork, so that the child does no
// more than call exec.
class ExecArguments {
 public:
  explicit ExecArguments(const Command& command);
  ExecArguments(const ExecArguments&) = delete;
  ExecArguments& operator=(const ExecArguments&) = delete;
  ExecArguments(ExecArguments&&) = delete;
  ExecArguments& operator=(ExecArguments&&) = delete;
  ~ExecArguments() = default;

  [[nodiscard]] char* const* argv() const { return argv_.data(); }
  [[nodiscard]] char* const* envp() const { return envp_.data(); }
  // Runs the command in place of this process; ends it with status 127 if it cannot.
  [[noreturn]] void exec() const;

 private:
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// What a child still running at the end of its Child is sent.
enum class Ending : std::uint8_t {
  kill,       // SIGKILL (and SIGCONT, for one that is stopped)
  terminate,  // SIGTERM, which it may take its time over
  wait,       // nothing: it ends by itself
};

// A forked child, reaped at the end of this object.
class Child {
 public:
  // The child runs the function and then ends with status 0; the function may exec.
  explicit Child(const std::function<void()>& in_child, Ending ending = Ending::kill);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&&) = delete;
  Child& operator=(Child&&) = delete;
  ~Child();

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The wait status once it has ended; within the limit, or none if it still runs.
  std::optional<int> wait_for_end(std::chrono::milliseconds limit);
  int wait_for_end();
  [[nodiscard]] bool running();
  // Sends the signal and waits for the end.
  int end_with(int signal_number);

 private:
  pid_t pid_ = -1;
  Ending ending_;
  std::optional<int> status_;
};

// A wait status as an exit status; none when the child did not exit by itself.
std::optional<int> exit_status_of(int wait_status);

// In a child: the descriptors as its standard input, output and error (-1 leaves one as it is).
void take_as_standard_streams(int input, int output, int errors);

struct ChildOutcome {
  int status = -1;  // -1: it did not exit by itself
  std::string output;
  std::string errors;
};

// Where the child's standard input and output go; -1 for a pipe of the test's, whose writing end
// (for the input) is closed at once.
struct ChildStreams {
  int input = -1;
  int output = -1;
};

// Runs the program with the arguments and nothing but the given environment, and waits for it
// to end; its standard error is always a pipe of the test's. Both pipes are read as the child
// writes them, so that it never blocks on a full one.
ChildOutcome run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, ChildStreams streams = {});

}  // namespace zorvane::harness

// The names the end-to-end tests have always used.
namespace zorvane::e2e {
using harness::ChildOutcome;
using harness::ChildStreams;
using harness::run_to_end;
}  // namespace zorvane::e2e

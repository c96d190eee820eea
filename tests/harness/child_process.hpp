#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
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

// A pipe's two ends; either is -1 once closed. Both are closed on exec, so that a child holds
// only the end it is given as a standard stream, and a pipe ends when the test closes its end.
class Pipe {
 public:
  Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  Pipe(Pipe&&) = delete;
  Pipe& operator=(Pipe&&) = delete;
  ~Pipe();

  void close_reading() { close_end(0); }
  void close_writing() { close_end(1); }
  [[nodiscard]] int reading() const { return ends_[0]; }
  [[nodiscard]] int writing() const { return ends_[1]; }

 private:
  void close_end(std::size_t end);

  std::array<int, 2> ends_{-1, -1};
};

enum class StandardError : std::uint8_t {
  piped,   // a pipe of the test's, which the test must keep reading
  shared,  // the test's own, so that what the child says stands in the test's log
};

// A child whose standard input and output are pipes of the test's, for a test that talks with
// it while it runs.
class PipedChild {
 public:
  PipedChild(const Command& command, Ending ending, StandardError standard_error);
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;
  PipedChild(PipedChild&&) = delete;
  PipedChild& operator=(PipedChild&&) = delete;
  ~PipedChild() = default;

  [[nodiscard]] int input() const { return input_.writing(); }
  [[nodiscard]] int output() const { return output_.reading(); }
  // -1 when its standard error is shared.
  [[nodiscard]] int errors() const { return errors_ ? errors_->reading() : -1; }
  // The child then reads the end of its standard input.
  void close_input() { input_.close_writing(); }
  Child& child() { return *child_; }
  [[nodiscard]] pid_t pid() const { return child_->pid(); }

 private:
  Pipe input_;
  Pipe output_;
  std::unique_ptr<Pipe> errors_;
  // Last, so that the child has ended before its pipes close.
  std::unique_ptr<Child> child_;
};

enum class LineRead : std::uint8_t {
  line,       // a whole line
  ended,      // the writer closed its end first
  timed_out,  // the limit came first
};

// A descriptor's text, a line at a time, as a child prints it.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, without its line end; on an end or a time-out, what came of a line so far.
  LineRead next(std::string& line, std::chrono::milliseconds limit);

 private:
  int fd_;
  std::string buffered_;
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

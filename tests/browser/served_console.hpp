#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"

// The real binary serving the console (`zorvane --serve`) as a child of the test: the port it
// took, its threads and memory, its lines on standard error, and how it ends.
namespace zorvane::browser_e2e {

class ServedConsole {
 public:
  // Starts the binary with the arguments after --serve's value, under a limit of open
  // descriptors when one is given (0: this process's own); nothing when it prints no serving
  // line (why_not says what it printed).
  static std::unique_ptr<ServedConsole> start(const std::string& serve_value,
                                              const std::vector<std::string>& more_arguments,
                                              std::string& why_not, int descriptor_limit = 0);
  ServedConsole(const ServedConsole&) = delete;
  ServedConsole& operator=(const ServedConsole&) = delete;
  ServedConsole(ServedConsole&&) = delete;
  ServedConsole& operator=(ServedConsole&&) = delete;
  ~ServedConsole();

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string url() const;
  [[nodiscard]] const std::string& serving_line() const { return serving_line_; }
  [[nodiscard]] pid_t pid() const { return process_->pid(); }
  [[nodiscard]] int thread_count() const;
  [[nodiscard]] long resident_kb() const;
  [[nodiscard]] double cpu_ms() const;
  [[nodiscard]] int descriptor_count() const;
  // Whether the server's socket to a client at this loopback port has Nagle's algorithm off
  // (TCP_NODELAY), read from the server's own descriptor; none when no socket of the server has
  // that peer, or when this process may not look into the server's descriptors.
  [[nodiscard]] std::optional<bool> sends_at_once_to(int client_port) const;
  // Waits until the process has this many threads; false if it has not within the limit.
  bool wait_for_threads(int count, int limit_ms) const;
  // The lines on standard error so far.
  [[nodiscard]] std::vector<std::string> error_lines() const;
  // Waits until a line on standard error holds the text; false if none does within the limit
  // (with a limit of 0, whether one does now).
  bool wait_for_error_line(const std::string& text, int limit_ms) const;
  // Sends the signal and waits for the exit status; none if it does not end within the limit.
  std::optional<int> stop(int signal_number, int limit_ms);

 private:
  ServedConsole() = default;
  void read_errors();

  std::unique_ptr<harness::PipedChild> process_;
  int port_ = 0;
  std::string serving_line_;
  std::thread error_reader_;
  mutable std::mutex errors_mutex_;
  std::string errors_;
};

// Runs the binary with these arguments to its end: its status, standard output and error.
using Outcome = harness::ChildOutcome;
Outcome run_binary(const std::vector<std::string>& arguments);

}  // namespace zorvane::browser_e2e

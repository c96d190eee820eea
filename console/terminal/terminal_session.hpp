#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal_size.hpp"

// The terminal device itself: its settings (saved at the start, raw while the program runs,
// put back exactly at the end), reading and writing its bytes, its size, and putting it right
// from a crash signal.
namespace zorvane::terminal {

struct TerminalEndpoints {
  int input_fd = 0;
  int output_fd = 1;
};

class TerminalSession {
 public:
  enum class ReadResult : std::uint8_t { some, none, gone };
  // A terminal call either took effect, was cut short by a signal (to be tried again once the
  // signal has been seen), or failed for good.
  enum class CallResult : std::uint8_t { done, interrupted, failed };
  // What a wait watches besides the signal pipe.
  enum class Watch : std::uint8_t { input, room_for_output };

  // Saves the settings and makes the terminal raw; nothing, and nothing touched, when input or
  // output is no terminal.
  static std::unique_ptr<TerminalSession> open(TerminalEndpoints endpoints);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  TerminalSession(TerminalSession&&) = delete;
  TerminalSession& operator=(TerminalSession&&) = delete;
  // Puts the saved settings back if that has not been done.
  ~TerminalSession();

  // Raw input (no echo, no signals from keys, no flow control, no CR translation), raw output.
  CallResult enter_raw_mode();
  // The settings as they were when the session opened, exactly.
  CallResult restore_settings();

  // Writes what the terminal takes now, without waiting for room (where the terminal could be
  // opened a second time without blocking; otherwise the write blocks until a signal cuts it).
  // The count written, or nothing when the terminal has gone away.
  std::optional<std::size_t> write_some(std::string_view bytes) const;

  // Appends what has arrived, without waiting.
  ReadResult read_available(std::string& into) const;

  // Waits until what is watched is ready, the signal pipe becomes readable, or the time is up
  // (none: no limit).
  void wait(Watch watch, int signal_fd, std::optional<std::chrono::nanoseconds> limit) const;

  // The terminal's size; 80 x 25 where the terminal does not say.
  [[nodiscard]] TerminalSize size() const;

  [[nodiscard]] int input_fd() const { return endpoints_.input_fd; }
  // The descriptor the writes go through (see writing_fd_).
  [[nodiscard]] int writing_fd() const { return writing_fd_; }

  // The program's process group is the terminal's foreground one (or the terminal is no
  // controlling terminal of it, and has no background to speak of).
  [[nodiscard]] bool in_foreground() const;

  // The bytes that a crash signal writes before it puts the settings back.
  void set_crash_restore_bytes(std::string_view bytes);

 private:
  struct SavedSettings;

  TerminalSession(TerminalEndpoints endpoints, std::unique_ptr<SavedSettings> saved,
                  int writing_fd);

  TerminalEndpoints endpoints_;
  std::unique_ptr<SavedSettings> saved_;
  // The output terminal opened once more, on a file description of the program's own that does
  // not block (the shell's stays as it is); the output fd itself where that cannot be done.
  int writing_fd_;
  bool raw_ = false;
};

// Whether fd is a terminal, and the same terminal device as other_fd.
bool same_terminal(int fd, int other_fd);

}  // namespace zorvane::terminal

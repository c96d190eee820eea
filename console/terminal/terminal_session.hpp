#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "picture_writer.hpp"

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
  enum class WaitResult : std::uint8_t { ready, timed_out };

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
  void enter_raw_mode();
  // The settings as they were when the session opened, exactly.
  void restore_settings();

  // Writes all the bytes; false when the terminal has gone away. A signal that interrupts a
  // write calls the interrupt hook before the write goes on.
  bool write_all(std::string_view bytes);
  void on_interrupted_write(std::function<void()> hook) { interrupted_write_ = std::move(hook); }

  // Appends what has arrived, without waiting.
  ReadResult read_available(std::string& into) const;

  // Waits until input arrives, the other fd becomes readable, or the time is up (none: no
  // limit).
  WaitResult wait_for_input(int other_fd, std::optional<std::chrono::nanoseconds> limit) const;

  // The terminal's size; 80 x 25 where the terminal does not say.
  [[nodiscard]] TerminalSize size() const;

  [[nodiscard]] int input_fd() const { return endpoints_.input_fd; }

  // The bytes that a crash signal writes before it puts the settings back.
  void set_crash_restore_bytes(std::string_view bytes);

 private:
  struct SavedSettings;

  TerminalSession(TerminalEndpoints endpoints, std::unique_ptr<SavedSettings> saved);

  TerminalEndpoints endpoints_;
  std::unique_ptr<SavedSettings> saved_;
  bool raw_ = false;
  std::function<void()> interrupted_write_;
};

}  // namespace zorvane::terminal

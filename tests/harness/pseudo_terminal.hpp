#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"

namespace zorvane::harness {

// The two sides of a new pseudo-terminal: the controller, which the test holds as the terminal
// would, and the terminal side, which the program is given. The controller side is closed on
// exec, so that no child holds it.
struct PseudoTerminalSides {
  int controller = -1;
  int terminal = -1;
};
PseudoTerminalSides open_pseudo_terminal(int rows, int columns);

enum class LineMode : std::uint8_t {
  cooked,  // as the kernel makes it
  raw,     // bytes pass through unchanged
};

// A pseudo-terminal of the size given, both sides closed with it.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows = 25, int columns = 80, LineMode mode = LineMode::cooked);
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  PseudoTerminal(PseudoTerminal&&) = delete;
  PseudoTerminal& operator=(PseudoTerminal&&) = delete;
  ~PseudoTerminal();

  [[nodiscard]] int controller_fd() const { return sides_.controller; }
  [[nodiscard]] int terminal_fd() const { return sides_.terminal; }
  [[nodiscard]] struct termios settings() const;
  // The bytes reach the program as if typed.
  void type(std::string_view bytes) const;
  // What the program has written and the test not yet read, without waiting.
  [[nodiscard]] std::string written_so_far() const;
  // The test's copy of the terminal side closed: once every byte written there is read, the
  // controller side reads its end (as soon as no child holds it either).
  void close_terminal_side();

 private:
  PseudoTerminalSides sides_;
};

// In a child: the terminal as its controlling terminal and its standard streams, in a session
// of its own, as a terminal emulator starts its shell.
void take_as_controlling_terminal(int terminal_fd);

// One query the terminal answers, as a real terminal would, whenever the program sends it.
struct Answer {
  std::string_view query;
  std::string_view reply;
};

// A pseudo-terminal whose controller side a thread of its own reads and keeps, answering the
// queries it is given, so that whatever writes on the terminal side never blocks.
class ReadPseudoTerminal {
 public:
  explicit ReadPseudoTerminal(LineMode mode, std::vector<Answer> answers = {});
  // With a program: the child that runs the function with the terminal side as its controlling
  // terminal, started before the reading thread; what it is sent if it still runs at the end.
  ReadPseudoTerminal(const std::function<void()>& program, Ending ending);
  ReadPseudoTerminal(const ReadPseudoTerminal&) = delete;
  ReadPseudoTerminal& operator=(const ReadPseudoTerminal&) = delete;
  ReadPseudoTerminal(ReadPseudoTerminal&&) = delete;
  ReadPseudoTerminal& operator=(ReadPseudoTerminal&&) = delete;
  ~ReadPseudoTerminal();

  [[nodiscard]] int terminal_fd() const { return terminal_.terminal_fd(); }
  // The program's child, on a terminal made with one.
  [[nodiscard]] Child& program() { return *program_; }
  [[nodiscard]] const Child& program() const { return *program_; }
  // The bytes written on the terminal side, all of them, as a program would.
  void write_all(std::string_view bytes) const;
  void type(std::string_view bytes) const { terminal_.type(bytes); }
  [[nodiscard]] std::size_t bytes_read() const { return bytes_read_; }
  [[nodiscard]] std::string transcript() const;
  // Waits, up to the guard time, until the output since the last text found holds the text.
  bool wait_for_output(std::string_view text);
  // Waits until the reader has taken everything written so far.
  void wait_until_read() const;
  // Closes the terminal side and waits until every byte written there has been read.
  std::size_t finish();

 private:
  void read_output();

  PseudoTerminal terminal_;
  std::vector<Answer> answers_;
  std::unique_ptr<Child> program_;
  std::atomic<std::size_t> bytes_read_{0};
  mutable std::mutex mutex_;
  std::string transcript_;
  std::size_t searched_from_ = 0;
  std::thread reader_;
};

}  // namespace zorvane::harness

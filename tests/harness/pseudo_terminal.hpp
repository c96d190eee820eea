#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace zorvane::bench {

// A pseudo-terminal of 80 x 25 whose output side is read and counted by a thread of its own,
// so that whatever writes to the terminal side never blocks.
class CountingPseudoTerminal {
 public:
  CountingPseudoTerminal();
  ~CountingPseudoTerminal();
  CountingPseudoTerminal(const CountingPseudoTerminal&) = delete;
  CountingPseudoTerminal& operator=(const CountingPseudoTerminal&) = delete;

  [[nodiscard]] int terminal_fd() const { return terminal_fd_; }
  void write_all(const char* bytes, std::size_t length) const;
  // Closes the terminal side and waits until every byte written has been read.
  std::size_t finish();
  // Marks a place in the output; once finished, the bytes between the first two marks.
  void mark() const;
  [[nodiscard]] std::size_t bytes_between_marks() const;

 private:
  int controller_fd_ = -1;
  int terminal_fd_ = -1;
  std::atomic<std::size_t> bytes_read_{0};
  std::string transcript_;  // the reader's until finished
  std::thread reader_;
};

}  // namespace zorvane::bench

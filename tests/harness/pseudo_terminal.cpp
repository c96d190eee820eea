/*
 * Gives tests a pseudo-terminal to run a program on, and a reading thread that plays the
 * terminal's part. What is written on the terminal side reaches the thread through the controller,
 * is added to a transcript under a mutex, and may set off a typed reply. The thread stops when
 * reading the controller fails or ends, which needs the terminal side closed by the test and by
 * any child, so the order of closing, ending the child and joining matters throughout.
 */
#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace zorvane::harness {

namespace {

// Long enough for a loaded machine never to reach it; it only keeps a broken run from hanging.
constexpr std::chrono::seconds guard{30};

void write_all_to(int fd, std::string_view bytes) {
  // A write may take only part of the bytes; the loop goes on from the first one not taken.
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

PseudoTerminalSides open_pseudo_terminal(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  PseudoTerminalSides sides;
  if (openpty(&sides.controller, &sides.terminal, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  fcntl(sides.controller, F_SETFD, FD_CLOEXEC);
  return sides;
}

PseudoTerminal::PseudoTerminal(int rows, int columns, LineMode mode)
    : sides_(open_pseudo_terminal(rows, columns)) {
  // The mode belongs to the terminal, not to the descriptor, so a program given this side later
  // finds it already set. In cooked mode a written "\n" would reach the controller as "\r\n".
  if (mode == LineMode::raw) {
    termios raw{};
    tcgetattr(sides_.terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(sides_.terminal, TCSANOW, &raw);
  }
}

PseudoTerminal::~PseudoTerminal() {
  close_terminal_side();
  close(sides_.controller);
}

// Needs the terminal side still open, as the settings are read through it.
struct termios PseudoTerminal::settings() const {
  struct termios now {};
  tcgetattr(sides_.terminal, &now);
  return now;
}

void PseudoTerminal::type(std::string_view bytes) const { write_all_to(sides_.controller, bytes); }

std::string PseudoTerminal::written_so_far() const {
  const int flags = fcntl(sides_.controller, F_GETFL);
  // With nothing left to read, a blocking read would hang; now it fails and ends the loop. The old
  // flags are put back afterwards so that later reads wait again.
  fcntl(sides_.controller, F_SETFL, flags | O_NONBLOCK);
  std::string text;
  std::array<char, 4096> bytes{};
  ssize_t count = 0;
  while ((count = read(sides_.controller, bytes.data(), bytes.size())) > 0) {
    text.append(bytes.data(), static_cast<std::size_t>(count));
  }
  fcntl(sides_.controller, F_SETFL, flags);
  return text;
}

void PseudoTerminal::close_terminal_side() {
  if (sides_.terminal >= 0) {
    close(sides_.terminal);
    sides_.terminal = -1;
  }
}

void take_as_controlling_terminal(int terminal_fd) {
  if (login_tty(terminal_fd) != 0) {
    // Differs from the 127 of a failed exec, so the status tells which step failed.
    _exit(126);
  }
}

ReadPseudoTerminal::ReadPseudoTerminal(LineMode mode, std::vector<Answer> answers)
    : terminal_(25, 80, mode), answers_(std::move(answers)) {
  reader_ = std::thread([this] { read_output(); });
}

// The fork comes before the thread exists, so the child cannot inherit a mutex locked by a thread
// it does not have. The test then drops its own terminal side, leaving the child's copies to
// decide when the output ends.
ReadPseudoTerminal::ReadPseudoTerminal(const std::function<void()>& program, Ending ending) {
  const int terminal_fd = terminal_.terminal_fd();
  program_ = std::make_unique<Child>(
      [terminal_fd, &program] {
        take_as_controlling_terminal(terminal_fd);
        program();
      },
      ending);
  terminal_.close_terminal_side();
  reader_ = std::thread([this] { read_output(); });
}

ReadPseudoTerminal::~ReadPseudoTerminal() {
  // The child must go first: while it holds the terminal side, the reader gets no end and the join
  // in finish() would block.
  program_.reset();
  finish();
}

void ReadPseudoTerminal::write_all(std::string_view bytes) const {
  write_all_to(terminal_.terminal_fd(), bytes);
}

std::string ReadPseudoTerminal::transcript() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

bool ReadPseudoTerminal::wait_for_output(std::string_view text) {
  const auto give_up_at = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < give_up_at) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (transcript_.find(text, searched_from_) != std::string::npos) {
        // The next search starts after everything received so far, not just after the match. The
        // lock is released before the sleep, so the reader can add more meanwhile.
        searched_from_ = transcript_.size();
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ReadPseudoTerminal::wait_until_read() const {
  int waiting = 1;
  while (waiting > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ioctl(terminal_.controller_fd(), FIONREAD, &waiting);
  }
  // An empty queue shows only that the bytes were taken from the kernel; this pause gives the
  // reader time to add them to the transcript and send its replies.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// May be called again: the closed side and the joined thread are both skipped. On a terminal made
// with a program the side is already closed, so this waits for the program to let go of it. The
// count is read after the join, when it is final.
std::size_t ReadPseudoTerminal::finish() {
  if (terminal_.terminal_fd() >= 0) {
    tcdrain(terminal_.terminal_fd());
    terminal_.close_terminal_side();
  }
  if (reader_.joinable()) {
    reader_.join();
  }
  return bytes_read_;
}

void ReadPseudoTerminal::read_output() {
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t got = read(terminal_.controller_fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return;  // EIO once the terminal side is closed everywhere and drained
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      transcript_ += bytes;
    }
    bytes_read_ += bytes.size();
    // Replies are typed after the lock is released, so a slow write does not hold up transcript().
    for (const Answer& answer : answers_) {
      if (bytes.find(answer.query) != std::string_view::npos) {
        terminal_.type(answer.reply);
      }
    }
  }
}

}  // namespace zorvane::harness

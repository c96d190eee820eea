/*
 * Opens a raw 80 x 25 pseudo-terminal and counts, on a thread of its own, the bytes that reach the
 * controller side. Writers call write_all and then finish, which returns the total once the reader
 * has ended.
 */
#include "pseudo_terminal.hpp"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace zorvane::bench {

CountingPseudoTerminal::CountingPseudoTerminal() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&controller_fd_, &terminal_fd_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  termios settings{};
  tcgetattr(terminal_fd_, &settings);
  // Raw mode stops the terminal from turning a newline into two bytes, which would raise the
  // count.
  cfmakeraw(&settings);
  tcsetattr(terminal_fd_, TCSANOW, &settings);
  reader_ = std::thread([this] {
    std::array<char, 65536> buffer{};
    while (true) {
      const ssize_t got = read(controller_fd_, buffer.data(), buffer.size());
      if (got > 0) {
        bytes_read_ += static_cast<std::size_t>(got);
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the terminal side is closed and drained
      }
    }
  });
}

CountingPseudoTerminal::~CountingPseudoTerminal() {
  finish();
  close(controller_fd_);
}

// Goes on after short or interrupted writes; on another error the rest is dropped without a
// report.
void CountingPseudoTerminal::write_all(const char* bytes, std::size_t length) const {
  while (length > 0) {
    const ssize_t put = write(terminal_fd_, bytes, length);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;
    }
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
}

std::size_t CountingPseudoTerminal::finish() {
  if (terminal_fd_ >= 0) {
    // Closing this side is what ends the reader's loop, so it must precede the join. A second
    // call, as from the destructor, skips both steps and returns the same total.
    tcdrain(terminal_fd_);
    close(terminal_fd_);
    terminal_fd_ = -1;
  }
  if (reader_.joinable()) {
    reader_.join();
  }
  return bytes_read_;
}

}  // namespace zorvane::bench

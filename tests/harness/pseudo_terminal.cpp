#include "pseudo_terminal.hpp"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace zorvane::bench {

namespace {

// Never written by a renderer: an OSC that no terminal would be sent.
constexpr std::string_view mark_bytes = "\x1b]zorvane-figures-mark\x07";

}  // namespace

CountingPseudoTerminal::CountingPseudoTerminal() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&controller_fd_, &terminal_fd_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  termios settings{};
  tcgetattr(terminal_fd_, &settings);
  cfmakeraw(&settings);
  tcsetattr(terminal_fd_, TCSANOW, &settings);
  reader_ = std::thread([this] {
    std::array<char, 65536> buffer{};
    while (true) {
      const ssize_t got = read(controller_fd_, buffer.data(), buffer.size());
      if (got > 0) {
        bytes_read_ += static_cast<std::size_t>(got);
        transcript_.append(buffer.data(), static_cast<std::size_t>(got));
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

void CountingPseudoTerminal::mark() const { write_all(mark_bytes.data(), mark_bytes.size()); }

std::size_t CountingPseudoTerminal::bytes_between_marks() const {
  const std::size_t first = transcript_.find(mark_bytes);
  const std::size_t second = transcript_.find(mark_bytes, first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    return 0;
  }
  return second - first - mark_bytes.size();
}

std::size_t CountingPseudoTerminal::finish() {
  if (terminal_fd_ >= 0) {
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

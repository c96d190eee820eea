// The one file that handles the terminal device: termios, reads, writes, its size, and the crash
// handlers that put it right.
#include "terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "../fault_signals.hpp"
#include "standard_error_hold.hpp"

namespace zorvane::terminal {

struct TerminalSession::SavedSettings {
  struct termios settings {};
};

namespace {

// What the crash handlers need, laid down before any crash can come.
struct CrashState {
  volatile std::sig_atomic_t armed = 0;
  int input_fd = -1;
  int output_fd = -1;
  struct termios settings {};
  std::array<char, 256> bytes{};
  std::size_t length = 0;
};
CrashState crash_state;

std::array<struct sigaction, fault_signals.size()> previous_crash_actions{};
// Room to run the handler when the crash is a stack overflow.
constexpr std::size_t crash_stack_bytes = 65536;
std::array<char, crash_stack_bytes> crash_stack{};

void restore_from_crash(int signal_number) {
  // From the background the settings are the shell's, and a call on them would stop the process.
  if (crash_state.armed != 0 && tcgetpgrp(crash_state.input_fd) == getpgrp()) {
    crash_state.armed = 0;
    [[maybe_unused]] const ssize_t written =
        write(crash_state.output_fd, crash_state.bytes.data(), crash_state.length);
    tcsetattr(crash_state.input_fd, TCSANOW, &crash_state.settings);
  }
  release_standard_error();
  // The disposition is back to its default (SA_RESETHAND): this ends the process as the crash
  // would have, core dump included.
  raise(signal_number);
}

void install_crash_handlers() {
  stack_t stack{};
  stack.ss_sp = crash_stack.data();
  stack.ss_size = crash_stack.size();
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = restore_from_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (std::size_t index = 0; index < fault_signals.size(); ++index) {
    sigaction(fault_signals[index], &action, &previous_crash_actions[index]);
  }
}

void remove_crash_handlers() {
  crash_state.armed = 0;
  for (std::size_t index = 0; index < fault_signals.size(); ++index) {
    sigaction(fault_signals[index], &previous_crash_actions[index], nullptr);
  }
}

// A BREAK on the line (Ctrl+Break on a serial line or the Linux console) is marked in the input
// as 0xFF 0x00 0x00, and a real byte 255 comes doubled, so that the key decoder can tell the two
// apart; parity is not checked, so nothing else is ever marked.
struct termios raw_settings_from(const struct termios& saved) {
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
  raw.c_iflag |= PARMRK;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

TerminalSession::CallResult result_of(int returned) {
  if (returned == 0) {
    return TerminalSession::CallResult::done;
  }
  return errno == EINTR ? TerminalSession::CallResult::interrupted
                        : TerminalSession::CallResult::failed;
}

// The same terminal as output_fd, opened anew so that its writes need not block; -1 when that
// cannot be done.
int open_for_writing_without_blocking(int output_fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(output_fd);
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  if (!same_terminal(fd, output_fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool same_terminal(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  return isatty(fd) != 0 && fstat(fd, &first) == 0 && fstat(other_fd, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

std::unique_ptr<TerminalSession> TerminalSession::open(TerminalEndpoints endpoints) {
  if (isatty(endpoints.input_fd) == 0 || isatty(endpoints.output_fd) == 0) {
    return nullptr;
  }
  auto saved = std::make_unique<SavedSettings>();
  if (tcgetattr(endpoints.input_fd, &saved->settings) != 0) {
    return nullptr;
  }
  const int reopened = open_for_writing_without_blocking(endpoints.output_fd);
  const int writing_fd = reopened >= 0 ? reopened : endpoints.output_fd;
  std::unique_ptr<TerminalSession> session(
      new TerminalSession(endpoints, std::move(saved), writing_fd));
  crash_state.input_fd = endpoints.input_fd;
  crash_state.output_fd = writing_fd;
  crash_state.settings = session->saved_->settings;
  install_crash_handlers();
  while (session->enter_raw_mode() == CallResult::interrupted) {
  }
  return session;
}

TerminalSession::TerminalSession(TerminalEndpoints endpoints, std::unique_ptr<SavedSettings> saved,
                                 int writing_fd)
    : endpoints_(endpoints), saved_(std::move(saved)), writing_fd_(writing_fd) {}

TerminalSession::~TerminalSession() {
  while (restore_settings() == CallResult::interrupted) {
  }
  remove_crash_handlers();
  if (writing_fd_ != endpoints_.output_fd) {
    close(writing_fd_);
  }
}

// From a background process group this stops the process with SIGTTOU until it is continued;
// the SIGCONT handler then makes the call come back interrupted, to be tried again.
TerminalSession::CallResult TerminalSession::enter_raw_mode() {
  const struct termios raw = raw_settings_from(saved_->settings);
  const CallResult result = result_of(tcsetattr(endpoints_.input_fd, TCSANOW, &raw));
  if (result == CallResult::done) {
    raw_ = true;
    crash_state.armed = 1;
  }
  return result;
}

TerminalSession::CallResult TerminalSession::restore_settings() {
  if (!raw_) {
    return CallResult::done;
  }
  crash_state.armed = 0;
  const CallResult result = result_of(tcsetattr(endpoints_.input_fd, TCSANOW, &saved_->settings));
  if (result == CallResult::interrupted) {
    crash_state.armed = 1;
    return result;
  }
  raw_ = false;
  return result;
}

std::optional<std::size_t> TerminalSession::write_some(std::string_view bytes) const {
  const ssize_t written = write(writing_fd_, bytes.data(), bytes.size());
  if (written >= 0) {
    return static_cast<std::size_t>(written);
  }
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
    return 0;
  }
  return std::nullopt;
}

TerminalSession::ReadResult TerminalSession::read_available(std::string& into) const {
  struct pollfd ready {};
  ready.fd = endpoints_.input_fd;
  ready.events = POLLIN;
  if (poll(&ready, 1, 0) <= 0) {
    return ReadResult::none;
  }
  std::array<char, 1024> bytes{};
  const ssize_t count = read(endpoints_.input_fd, bytes.data(), bytes.size());
  if (count > 0) {
    into.append(bytes.data(), static_cast<std::size_t>(count));
    return ReadResult::some;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return ReadResult::none;
  }
  return ReadResult::gone;
}

void TerminalSession::wait(Watch watch, int signal_fd,
                           std::optional<std::chrono::nanoseconds> limit) const {
  std::array<struct pollfd, 2> ready{};
  if (watch == Watch::input) {
    ready[0].fd = endpoints_.input_fd;
    ready[0].events = POLLIN;
  } else {
    ready[0].fd = writing_fd_;
    ready[0].events = POLLOUT;
  }
  ready[1].fd = signal_fd;
  ready[1].events = POLLIN;
  struct timespec timeout {};
  if (limit) {
    const std::int64_t nanoseconds = std::max<std::int64_t>(limit->count(), 0);
    timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  }
  ppoll(ready.data(), ready.size(), limit ? &timeout : nullptr, nullptr);
}

TerminalSize TerminalSession::size() const {
  struct winsize window {};
  int result = 0;
  while ((result = ioctl(endpoints_.output_fd, TIOCGWINSZ, &window)) != 0 && errno == EINTR) {
  }
  if (result != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return TerminalSize{};
  }
  return TerminalSize{window.ws_row, window.ws_col};
}

bool TerminalSession::in_foreground() const {
  const pid_t foreground = tcgetpgrp(endpoints_.input_fd);
  return foreground < 0 || foreground == getpgrp();
}

void TerminalSession::set_crash_restore_bytes(std::string_view bytes) {
  const std::sig_atomic_t armed = crash_state.armed;
  crash_state.armed = 0;
  crash_state.length = std::min(bytes.size(), crash_state.bytes.size());
  std::memcpy(crash_state.bytes.data(), bytes.data(), crash_state.length);
  crash_state.armed = armed;
}

}  // namespace zorvane::terminal

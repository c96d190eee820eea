#include "signal_relay.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace zorvane::terminal {

namespace {

// Besides the keys and job control, every signal whose default action ends the process is
// relayed, so that the terminal is put back before the process ends by it.
constexpr std::array relayed_signals = {
    SIGINT,  SIGWINCH, SIGTERM, SIGHUP,    SIGQUIT, SIGTSTP, SIGCONT, SIGUSR1,   SIGUSR2,
    SIGALRM, SIGPIPE,  SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT, SIGIO,
};

// Set while a relay is installed; read by the handlers.
volatile std::sig_atomic_t relay_write_fd = -1;

std::array<struct sigaction, relayed_signals.size()> previous_actions{};

void relay_signal(int signal_number) {
  const int saved_errno = errno;
  const int fd = relay_write_fd;
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds enough to wake the program; the byte may go.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

bool was_ignored(const struct sigaction& action) { return action.sa_handler == SIG_IGN; }

// Job-control signals are ours to handle even when ignored before; the others keep being
// ignored where the parent asked for it.
bool keeps_ignored(int signal_number) {
  return signal_number != SIGWINCH && signal_number != SIGTSTP && signal_number != SIGCONT;
}

}  // namespace

std::unique_ptr<SignalRelay> SignalRelay::install() {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    return nullptr;
  }
  std::unique_ptr<SignalRelay> relay(new SignalRelay(fds[0], fds[1]));
  relay_write_fd = fds[1];
  struct sigaction action {};
  action.sa_handler = relay_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a write blocked on a stalled terminal comes back so the signal is seen.
  action.sa_flags = 0;
  for (std::size_t index = 0; index < relayed_signals.size(); ++index) {
    const int signal_number = relayed_signals[index];
    sigaction(signal_number, nullptr, &previous_actions[index]);
    if (keeps_ignored(signal_number) && was_ignored(previous_actions[index])) {
      continue;
    }
    sigaction(signal_number, &action, nullptr);
  }
  return relay;
}

SignalRelay::~SignalRelay() {
  for (std::size_t index = 0; index < relayed_signals.size(); ++index) {
    sigaction(relayed_signals[index], &previous_actions[index], nullptr);
  }
  relay_write_fd = -1;
  close(read_fd_);
  close(write_fd_);
}

PendingSignals SignalRelay::take() const {
  PendingSignals pending;
  std::array<unsigned char, 64> bytes{};
  ssize_t count = 0;
  while ((count = read(read_fd_, bytes.data(), bytes.size())) > 0) {
    for (ssize_t index = 0; index < count; ++index) {
      switch (bytes[static_cast<std::size_t>(index)]) {
        case SIGINT:
          ++pending.interrupts;
          break;
        case SIGWINCH:
          pending.resized = true;
          break;
        case SIGTSTP:
          pending.stop_asked = true;
          break;
        case SIGCONT:
          pending.continued = true;
          pending.stop_asked = false;
          break;
        default:
          if (pending.ending_signal == 0) {
            pending.ending_signal = bytes[static_cast<std::size_t>(index)];
          }
          break;
      }
    }
  }
  return pending;
}

namespace {

void stop_by_default_action(int signal_number) {
  struct sigaction ours {};
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, &ours);
  raise(signal_number);
  sigaction(signal_number, &ours, nullptr);
}

}  // namespace

void SignalRelay::stop_process() { stop_by_default_action(SIGTSTP); }

void SignalRelay::stop_in_background() { stop_by_default_action(SIGTTOU); }

void SignalRelay::stop_no_more_for_terminal_output() {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(SIGTTOU, &ignored, nullptr);
}

void SignalRelay::end_by(int signal_number) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
  sigset_t just_this{};
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace zorvane::terminal

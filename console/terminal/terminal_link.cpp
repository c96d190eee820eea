#include "terminal_link.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::terminal {

namespace {

// A pseudo-terminal whose reader has stopped may take a short write while it reports room only
// once it is nearly empty: on the way out the write is tried again this often, whatever the
// wait says.
constexpr std::chrono::nanoseconds retry_interval = std::chrono::milliseconds{10};

}  // namespace

TerminalLink::WriteResult TerminalLink::write(std::string_view& bytes,
                                              std::optional<Instant> give_up_at) {
  while (!bytes.empty()) {
    const std::optional<std::size_t> written = session_->write_some(bytes);
    if (!written) {
      return WriteResult::gone;
    }
    bytes.remove_prefix(*written);
    if (bytes.empty()) {
      return WriteResult::written;
    }
    // A short write: the terminal is slow or has stopped reading, or a signal cut the write.
    keep_signals();
    if (!give_up_at && kept_.ending_signal != 0) {
      return WriteResult::ending_signal;
    }
    if (!give_up_at && kept_.stop_asked) {
      return WriteResult::stop_asked;
    }
    std::optional<std::chrono::nanoseconds> limit;
    if (give_up_at) {
      const TimerCycles left = *give_up_at - clock_.now();
      if (left <= TimerCycles::zero()) {
        return WriteResult::timed_out;
      }
      limit = std::min(to_nanoseconds(left) + std::chrono::microseconds{1}, retry_interval);
    }
    session_->wait(TerminalSession::Watch::room_for_output, signal_fd(), limit);
  }
  return WriteResult::written;
}

TerminalLink::WriteResult TerminalLink::write_what_fits(std::string_view& bytes) {
  const std::optional<std::size_t> written = session_->write_some(bytes);
  if (!written) {
    return WriteResult::gone;
  }
  bytes.remove_prefix(*written);
  return bytes.empty() ? WriteResult::written : WriteResult::timed_out;
}

void TerminalLink::wait_for_input(std::optional<std::chrono::nanoseconds> limit) {
  if (kept_.any()) {
    return;
  }
  session_->wait(TerminalSession::Watch::input, signal_fd(), limit);
}

TerminalLink::CallResult TerminalLink::enter_raw_mode() {
  while (true) {
    switch (session_->enter_raw_mode()) {
      case TerminalSession::CallResult::done:
        return CallResult::done;
      case TerminalSession::CallResult::failed:
        return CallResult::failed;
      case TerminalSession::CallResult::interrupted:
        keep_signals();
        if (kept_.ending_signal != 0) {
          return CallResult::ending_signal;
        }
        break;
    }
  }
}

void TerminalLink::restore_settings() {
  while (session_->restore_settings() == TerminalSession::CallResult::interrupted) {
    keep_signals();
  }
}

PendingSignals TerminalLink::take_signals() {
  keep_signals();
  const PendingSignals taken = kept_;
  kept_ = PendingSignals{};
  return taken;
}

void TerminalLink::forget_continues() {
  keep_signals();
  kept_.continued = false;
}

int TerminalLink::ending_signal_come() {
  keep_signals();
  return kept_.ending_signal;
}

bool TerminalLink::take_continue() {
  keep_signals();
  return std::exchange(kept_.continued, false);
}

void TerminalLink::keep_signals() {
  if (signals_) {
    kept_.add(signals_->take());
  }
}

}  // namespace zorvane::terminal

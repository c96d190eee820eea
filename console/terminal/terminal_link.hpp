#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "../steady_clock.hpp"
#include "signal_relay.hpp"
#include "terminal_session.hpp"

// The one path to the terminal: every write, every wait and every call on the terminal goes
// through here. A signal that comes during any of them is kept until the wait loop takes it, and
// the wait loop alone acts on signals; only an ending signal also cuts a write short, since a
// terminal that has stopped reading would otherwise keep the program for good.
namespace zorvane::terminal {

class TerminalLink {
 public:
  enum class WriteResult : std::uint8_t { written, ending_signal, stop_asked, timed_out, gone };
  enum class CallResult : std::uint8_t { done, ending_signal, failed };

  TerminalLink(const SteadyClock& clock, std::unique_ptr<TerminalSession> session,
               std::unique_ptr<SignalRelay> signals)
      : clock_(clock), session_(std::move(session)), signals_(std::move(signals)) {}

  // Writes the bytes, taking what is written off their front. Without a limit the write ends
  // early only for an ending signal or a stop, which are honoured at once; with one (on the way
  // out) it goes on through every signal until the limit.
  WriteResult write(std::string_view& bytes, std::optional<Instant> give_up_at);
  // What the terminal takes now, without waiting (timed_out: not all of it).
  WriteResult write_what_fits(std::string_view& bytes);

  // Until input arrives, a signal comes or the time is up (none: no limit); at once while
  // signals are kept.
  void wait_for_input(std::optional<std::chrono::nanoseconds> limit);

  // Raw mode, tried again after every signal that cuts it short (a resume in the background is
  // stopped by SIGTTOU inside the call and cut short when continued); an ending signal gives up.
  CallResult enter_raw_mode();
  // The saved settings, tried again after every signal.
  void restore_settings();

  // The signals kept and those that came since, all of them once.
  PendingSignals take_signals();
  // A resume that begins now answers every SIGCONT that came before it.
  void forget_continues();
  [[nodiscard]] int ending_signal_kept() const { return kept_.ending_signal; }
  // The ending signal kept or come since (0: none); the other signals stay kept.
  int ending_signal_come();
  // Whether a SIGCONT came since the last look.
  bool take_continue();
  // The handlers are taken down; signals act by their old dispositions from here on.
  void stop_relaying_signals() { signals_.reset(); }

  [[nodiscard]] TerminalSession& session() { return *session_; }

 private:
  void keep_signals();
  [[nodiscard]] int signal_fd() const { return signals_ ? signals_->wake_fd() : -1; }

  const SteadyClock& clock_;
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<SignalRelay> signals_;
  PendingSignals kept_;
};

}  // namespace zorvane::terminal

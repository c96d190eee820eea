// The terminal's lifecycle: entered at the start, given back for a stop and taken again on every
// resume, and left as it was found on every way out. Each step retries the calls that a signal
// cuts short, and keeps the signal for the wait.
#include <cstdlib>
#include <string>

#include "control_sequences.hpp"
#include "standard_error_hold.hpp"
#include "terminal_platform.hpp"

namespace zorvane {

namespace {

namespace sequence = terminal::sequence;

// How long the terminal may take to answer the query at the end.
constexpr TimerCycles reply_limit_at_end{timer_hz / 4};
// How long the way out may spend writing to a terminal that has slowed down or stopped reading.
constexpr TimerCycles write_limit_on_leaving{timer_hz};

}  // namespace

// The queries go out, and the answers are taken by the waits that follow as they come: the
// first picture is not kept waiting for a terminal that is slow to answer, or never does.
// Nothing before the first read of a key depends on them, and an answer is never a key-down.
void TerminalPlatform::enter() {
  size_ = session_.size();
  session_.set_crash_restore_bytes(cut_short_tail());
  std::string queries;
  queries += sequence::hide_cursor;
  queries += sequence::autowrap_off;
  queries += sequence::query_keyboard_flags;
  queries += sequence::query_device_attributes;
  ++device_queries_;
  keyboard_reply_awaited_ = true;
  keyboard_query_answered_by_ = device_queries_;
  write_out(queries);
  if (phase_ == Phase::starting) {
    phase_ = Phase::running;
  }
}

// SIGTSTP: the terminal is put back for the shell, and the process stops at once. Of the bytes
// that put the screen back, what the terminal does not take now is given up: a terminal that
// has stopped reading must not keep the stop waiting.
void TerminalPlatform::suspend() {
  if (holding_ == Holding::held) {
    const std::string tail = cut_short_tail();
    std::string_view rest = tail;
    [[maybe_unused]] const auto written = link_->write_what_fits(rest);
    const std::size_t taken = tail.size() - rest.size();
    if (flags_pushed_ &&
        taken >= tail.find(sequence::pop_keyboard_flags) + sequence::pop_keyboard_flags.size()) {
      flags_pushed_ = false;
    }
    session_.set_crash_restore_bytes(cut_short_tail());
    link_->restore_settings();
    holding_ = Holding::given_back;
    terminal::pass_on_held_standard_error();
  }
  terminal::SignalRelay::stop_process();
}

// Every SIGCONT, and the return from a stop: raw mode again, the keyboard flags if the stop took
// them off (a SIGSTOP from elsewhere leaves them in place), and the whole picture, since the
// shell may have written over it. In the background the raw mode waits, the program stopped,
// until it is brought to the foreground.
void TerminalPlatform::resume() {
  wait_for_foreground();
  switch (link_->enter_raw_mode()) {
    case terminal::TerminalLink::CallResult::done:
      break;
    case terminal::TerminalLink::CallResult::ending_signal:
      end_by_signal(link_->ending_signal_kept());
    case terminal::TerminalLink::CallResult::failed:
      lose_terminal();
  }
  // This resume answers every SIGCONT so far, those that ended a stop inside the call included.
  link_->forget_continues();
  holding_ = Holding::held;
  std::string again(sequence::hide_cursor);
  if (keyboard_protocol_ && !flags_pushed_) {
    again += sequence::push_keyboard_flags;
    flags_pushed_ = true;
    session_.set_crash_restore_bytes(cut_short_tail());
  }
  write_out(again);
  redraw_whole();
}

// Continued in the background (the shell's bg, or the SIGCONT that follows the SIGTERM of its
// kill), the program stops again as a background job that wants its terminal, with no call on
// the terminal, whose settings are the shell's; an ending signal that came while it was stopped
// or comes while it is in the background ends it at once. Where no stop comes of it (an orphaned
// process group), the call on the terminal that follows says why.
void TerminalPlatform::wait_for_foreground() {
  while (true) {
    if (const int ending_signal = link_->ending_signal_come(); ending_signal != 0) {
      end_by_signal(ending_signal);
    }
    if (session_.in_foreground()) {
      return;
    }
    link_->forget_continues();
    terminal::SignalRelay::stop_in_background();
    if (!link_->take_continue()) {
      return;
    }
  }
}

void TerminalPlatform::start_keyboard_protocol() {
  keyboard_protocol_ = true;
  flags_pushed_ = true;
  write_out(sequence::push_keyboard_flags);
  session_.set_crash_restore_bytes(cut_short_tail());
}

std::string TerminalPlatform::cut_short_tail() const {
  std::string tail(sequence::end_synchronized_update);
  tail += sequence::reset_rendition;
  tail += sequence::autowrap_on;
  if (flags_pushed_) {
    tail += sequence::pop_keyboard_flags;
  }
  sequence::append_cursor_position(tail, screen_rows, 1);
  tail += "\r\n";
  tail += sequence::show_cursor;
  return tail;
}

void TerminalPlatform::leave(Ending ending) {
  if (phase_ == Phase::leaving) {
    return;
  }
  phase_ = Phase::leaving;
  terminal::SignalRelay::stop_no_more_for_terminal_output();
  // From the background the terminal is the shell's: its settings were put back at the stop.
  if (session_.in_foreground()) {
    if (holding_ == Holding::held) {
      put_back(ending);
    }
    link_->restore_settings();
  }
  link_->stop_relaying_signals();
  terminal::release_standard_error();
}

// The tail, within a time limit, and in short writes as the terminal takes them; then the
// answer to one more query is read, so that no late answer lands in the shell. What was left of
// a picture that an ending signal cut short is given up: a terminal that has stopped reading
// takes a few bytes more, and those must be the ones that put it back.
void TerminalPlatform::put_back(Ending ending) {
  std::string tail;
  if (ending == Ending::cut_short) {
    tail += cut_short_tail();
  } else if (flags_pushed_) {
    tail += sequence::pop_keyboard_flags;
  }
  tail += sequence::query_device_attributes;
  ++device_queries_;
  std::string_view rest = tail;
  const auto written = link_->write(rest, clock_.now() + write_limit_on_leaving);
  if (written == terminal::TerminalLink::WriteResult::written && !terminal_lost_) {
    wait_for_device_reply(reply_limit_at_end);
  }
}

void TerminalPlatform::end_by_signal(int signal_number) {
  if (signal_number == SIGHUP) {
    terminal_lost_ = true;
  }
  // Taken, so that only a further ending signal cuts the way out short.
  [[maybe_unused]] const terminal::PendingSignals taken = link_->take_signals();
  leave(Ending::cut_short);
  // Again, for a signal that came while the terminal was being put back.
  if (session_.in_foreground()) {
    link_->restore_settings();
  }
  terminal::SignalRelay::end_by(signal_number);
}

// The terminal has hung up or gone: what can be put back is, and the program ends at once.
void TerminalPlatform::lose_terminal() {
  terminal_lost_ = true;
  leave(Ending::cut_short);
  link_->restore_settings();
  std::exit(1);
}

}  // namespace zorvane

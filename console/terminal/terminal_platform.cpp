#include "terminal_platform.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "control_sequences.hpp"
#include "linux_console.hpp"

namespace zorvane {

namespace {

using terminal::DecodedInput;
namespace sequence = terminal::sequence;

constexpr std::string_view no_terminal_message =
    "zorvane: needs a terminal on standard input and output\n";
constexpr std::string_view no_signals_message = "zorvane: cannot set up its signal handling\n";

// A lone ESC is the Escape key when nothing follows it within 50 ms, as curses and the common
// editors have it.
constexpr TimerCycles escape_timeout{timer_hz / 20};
// How long before a wait's own deadline the program stops sleeping and watches the clock.
constexpr TimerCycles deadline_watch{timer_hz / 2000};
// How long the terminal may take to answer the queries at the start and at the end.
constexpr TimerCycles reply_limit_at_start{timer_hz * 2 / 5};
constexpr TimerCycles reply_limit_at_end{timer_hz / 4};
// How often the Linux console's shift state is looked at during a pause.
constexpr TimerCycles modifier_look_interval{timer_hz / 50};
// Input read in one go before the program gets on with its wait.
constexpr int most_reads_at_once = 64;

void say_on_stderr(std::string_view message) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

void TerminalPlatform::PendingKeys::push(KeyDown key_down) {
  if (count_ == capacity) {
    return;
  }
  ring_[(first_ + count_) % capacity] = key_down;
  ++count_;
}

std::optional<KeyDown> TerminalPlatform::PendingKeys::pop() {
  if (count_ == 0) {
    return std::nullopt;
  }
  const KeyDown key_down = ring_[first_];
  first_ = (first_ + 1) % capacity;
  --count_;
  return key_down;
}

std::unique_ptr<TerminalPlatform> TerminalPlatform::open(const SteadyClock& clock) {
  return open(clock, Connection{terminal::TerminalEndpoints{STDIN_FILENO, STDOUT_FILENO},
                                environment("TERM"), environment("COLORTERM"), environment("STY"),
                                environment("TMUX")});
}

std::unique_ptr<TerminalPlatform> TerminalPlatform::open(const SteadyClock& clock,
                                                         const Connection& connection) {
  if (isatty(connection.endpoints.input_fd) == 0 || isatty(connection.endpoints.output_fd) == 0) {
    say_on_stderr(no_terminal_message);
    return nullptr;
  }
  std::unique_ptr<terminal::SignalRelay> signals = terminal::SignalRelay::install();
  if (!signals) {
    say_on_stderr(no_signals_message);
    return nullptr;
  }
  std::unique_ptr<terminal::TerminalSession> session =
      terminal::TerminalSession::open(connection.endpoints);
  if (!session) {
    say_on_stderr(no_terminal_message);
    return nullptr;
  }
  // A pause ends on its tick; the kernel's default slack of 50 us on every timed wake-up would
  // only make pauses late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const terminal::TerminalProfile profile = terminal::profile_for(terminal::TerminalNames{
      connection.term, connection.colorterm, connection.screen_session, connection.tmux});
  std::unique_ptr<TerminalPlatform> platform(
      new TerminalPlatform(clock, std::move(session), std::move(signals), profile));
  platform->start();
  return platform;
}

TerminalPlatform::TerminalPlatform(const SteadyClock& clock,
                                   std::unique_ptr<terminal::TerminalSession> session,
                                   std::unique_ptr<terminal::SignalRelay> signals,
                                   terminal::TerminalProfile profile)
    : clock_(clock),
      session_(std::move(session)),
      signals_(std::move(signals)),
      profile_(profile),
      writer_(profile.colors, profile.erase),
      decoder_(profile.keys) {
  decoded_.reserve(1024);
  input_.reserve(1024);
  constexpr std::size_t largest_frame_bytes = 65536;
  output_.reserve(largest_frame_bytes);
}

TerminalPlatform::~TerminalPlatform() { restore_terminal(Ending::cut_short); }

void TerminalPlatform::start() {
  size_ = session_->size();
  session_->set_crash_restore_bytes(cut_short_tail());
  session_->on_interrupted_write([this] {
    const terminal::PendingSignals pending = signals_->take();
    if (pending.ending_signal != 0) {
      end_by_signal(pending.ending_signal);
    }
    for (int count = 0; count < pending.interrupts; ++count) {
      pending_.push(KeyDown::ctrl_break());
    }
  });
  std::string queries;
  queries += sequence::hide_cursor;
  queries += sequence::autowrap_off;
  queries += sequence::query_keyboard_flags;
  queries += sequence::query_device_attributes;
  write_out(queries);
  wait_for_device_reply(reply_limit_at_start);
}

void TerminalPlatform::show(const Cells& cells) {
  picture_ = cells;
  has_picture_ = true;
  picture_blinks_ = terminal::has_blinking_cell(cells);
  blink_.picture_shown(picture_blinks_, clock_.now());
  // A resize or a return from a stop that is dealt with here draws this picture already.
  const int frames_before = frames_written_;
  service_signals();
  if (frames_written_ == frames_before) {
    draw(false);
  }
}

void TerminalPlatform::show_final(const Cells& cells, CursorPlace cursor) {
  picture_ = cells;
  has_picture_ = true;
  if (!size_.holds_screen()) {
    return;
  }
  output_.clear();
  writer_.write_final_frame(cells, cursor, output_);
  write_out(output_);
  final_picture_shown_ = true;
}

std::optional<KeyDown> TerminalPlatform::next_key_down(const Wait& wait) {
  const bool only_arrived =
      wait.purpose == WaitPurpose::poll || (wait.deadline && *wait.deadline <= clock_.now());
  if (!only_arrived && wait.purpose == WaitPurpose::pause && profile_.is_linux_console) {
    if (const auto state = terminal::read_console_shift_state(session_->input_fd())) {
      modifier_watch_.start(*state);
      next_modifier_look_ = clock_.now() + modifier_look_interval;
    }
  }
  while (true) {
    service_signals();
    take_input();
    const Instant now = clock_.now();
    expire_escape(now);
    watch_modifiers(now);
    if (const std::optional<KeyDown> key_down = pending_.pop()) {
      modifier_watch_.stop();
      return key_down;
    }
    if (only_arrived) {
      modifier_watch_.stop();
      return std::nullopt;
    }
    // A toggle that fell due shows before a deadline that passed meanwhile ends the wait, so
    // that every wait longer than a phase blinks, however late the program was woken.
    if (picture_blinks_ && blink_.toggle_if_due(now)) {
      draw(false);
      continue;
    }
    if (wait.deadline && now >= *wait.deadline) {
      modifier_watch_.stop();
      return std::nullopt;
    }
    const std::optional<Instant> wake = next_wake(wait);
    wait_until(wake, wake && wake == wait.deadline);
  }
}

void TerminalPlatform::end_program(int status) {
  restore_terminal(final_picture_shown_ ? Ending::after_final_picture : Ending::cut_short);
  std::exit(status);
}

void TerminalPlatform::take_input() {
  for (int reads = 0; reads < most_reads_at_once; ++reads) {
    input_.clear();
    const auto result = session_->read_available(input_);
    if (result == terminal::TerminalSession::ReadResult::gone) {
      lose_terminal();
    }
    if (result == terminal::TerminalSession::ReadResult::none) {
      return;
    }
    last_input_at_ = clock_.now();
    decoded_.clear();
    decoder_.feed(input_, decoded_);
    for (const DecodedInput& input : decoded_) {
      handle(input);
    }
  }
}

void TerminalPlatform::handle(const DecodedInput& input) {
  switch (input.kind) {
    case DecodedInput::Kind::key_down:
      pending_.push(input.key_down);
      return;
    case DecodedInput::Kind::keyboard_flags_reply:
      if (!keyboard_protocol_) {
        start_keyboard_protocol();
      }
      return;
    case DecodedInput::Kind::device_attributes_reply:
      ++device_replies_;
      return;
  }
}

void TerminalPlatform::expire_escape(Instant now) {
  if (!decoder_.has_partial() || now - last_input_at_ < escape_timeout) {
    return;
  }
  decoded_.clear();
  decoder_.time_out(decoded_);
  for (const DecodedInput& input : decoded_) {
    handle(input);
  }
}

void TerminalPlatform::watch_modifiers(Instant now) {
  if (!modifier_watch_.watching() || now < next_modifier_look_) {
    return;
  }
  next_modifier_look_ = now + modifier_look_interval;
  const auto state = terminal::read_console_shift_state(session_->input_fd());
  if (state && modifier_watch_.key_went_down(*state)) {
    pending_.push(KeyDown::modifier_only());
  }
}

std::optional<Instant> TerminalPlatform::next_wake(const Wait& wait) const {
  std::optional<Instant> wake = wait.deadline;
  const auto earlier = [&wake](Instant at) { wake = wake ? std::min(*wake, at) : at; };
  if (picture_blinks_ && blink_.next_toggle()) {
    earlier(*blink_.next_toggle());
  }
  if (decoder_.has_partial()) {
    earlier(last_input_at_ + escape_timeout);
  }
  if (modifier_watch_.watching()) {
    earlier(next_modifier_look_);
  }
  return wake;
}

void TerminalPlatform::wait_until(std::optional<Instant> until, bool is_deadline) {
  std::optional<std::chrono::nanoseconds> limit;
  if (until) {
    const TimerCycles left = *until - clock_.now();
    if (is_deadline && left <= deadline_watch) {
      // The kernel wakes a timed wait up to a few hundred microseconds late; the last stretch
      // before a pause's tick is watched with polls that do not wait, so no pause overruns it.
      limit = std::chrono::nanoseconds::zero();
    } else {
      // Rounded up, so that the wait never ends just short of the moment and spins.
      limit =
          to_nanoseconds(is_deadline ? left - deadline_watch : left) + std::chrono::microseconds{1};
    }
  }
  session_->wait_for_input(signals_->wake_fd(), limit);
}

void TerminalPlatform::wait_for_device_reply(TimerCycles limit) {
  const int wanted = device_replies_ + 1;
  const Instant until = clock_.now() + limit;
  while (device_replies_ < wanted) {
    take_input();
    if (device_replies_ >= wanted || clock_.now() >= until) {
      return;
    }
    session_->wait_for_input(signals_ ? signals_->wake_fd() : -1,
                             to_nanoseconds(until - clock_.now()) + std::chrono::microseconds{1});
  }
}

void TerminalPlatform::service_signals() {
  const terminal::PendingSignals pending = signals_->take();
  if (!pending.any()) {
    return;
  }
  if (pending.ending_signal != 0) {
    end_by_signal(pending.ending_signal);
  }
  for (int count = 0; count < pending.interrupts; ++count) {
    pending_.push(KeyDown::ctrl_break());
  }
  if (pending.stop_asked) {
    suspend();
    return;
  }
  if (pending.continued) {
    resume();
    return;
  }
  if (pending.resized) {
    redraw_whole();
  }
}

void TerminalPlatform::redraw_whole() {
  size_ = session_->size();
  writer_.forget_screen();
  notice_shown_ = false;
  draw(true);
}

void TerminalPlatform::draw(bool whole) {
  output_.clear();
  if (!size_.holds_screen()) {
    if (whole || !notice_shown_) {
      writer_.write_too_small_notice(size_, output_);
      notice_shown_ = true;
      write_out(output_);
      ++frames_written_;
    }
    return;
  }
  if (!has_picture_) {
    return;
  }
  writer_.write_frame(picture_, blink_.phase(), output_);
  write_out(output_);
  ++frames_written_;
}

// SIGTSTP: the terminal is put back for the shell while the program is stopped.
void TerminalPlatform::suspend() {
  write_out(cut_short_tail());
  flags_pushed_ = false;
  session_->restore_settings();
  terminal::SignalRelay::stop_process();
  resume();
  // The SIGCONT that woke the program has been dealt with by the resume above.
  const terminal::PendingSignals later = signals_->take();
  if (later.ending_signal != 0) {
    end_by_signal(later.ending_signal);
  }
  for (int count = 0; count < later.interrupts; ++count) {
    pending_.push(KeyDown::ctrl_break());
  }
}

// SIGCONT, or the return from a stop: raw mode again, and the whole picture, since the shell has
// written over it meanwhile. The keyboard flags go back only if the stop took them off: a SIGSTOP
// from elsewhere leaves them in place.
void TerminalPlatform::resume() {
  session_->enter_raw_mode();
  std::string again(sequence::hide_cursor);
  if (keyboard_protocol_ && !flags_pushed_) {
    again += sequence::push_keyboard_flags;
    flags_pushed_ = true;
  }
  write_out(again);
  redraw_whole();
}

void TerminalPlatform::start_keyboard_protocol() {
  keyboard_protocol_ = true;
  flags_pushed_ = true;
  write_out(sequence::push_keyboard_flags);
  session_->set_crash_restore_bytes(cut_short_tail());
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

void TerminalPlatform::restore_terminal(Ending ending) {
  if (restored_) {
    return;
  }
  restored_ = true;
  std::string tail;
  if (ending == Ending::cut_short) {
    tail = cut_short_tail();
  } else if (flags_pushed_) {
    tail = sequence::pop_keyboard_flags;
  }
  tail += sequence::query_device_attributes;
  // The answer to the last query is read here, so that it does not land in the shell.
  if (session_->write_all(tail) && !terminal_lost_) {
    wait_for_device_reply(reply_limit_at_end);
  }
  session_->restore_settings();
  session_->on_interrupted_write(nullptr);
  signals_.reset();
}

void TerminalPlatform::write_out(std::string_view bytes) {
  if (!session_->write_all(bytes)) {
    lose_terminal();
  }
}

void TerminalPlatform::end_by_signal(int signal_number) {
  if (signal_number == SIGHUP) {
    terminal_lost_ = true;
  }
  restore_terminal(Ending::cut_short);
  // Again, for a signal that came while the terminal was being put back.
  session_->restore_settings();
  terminal::SignalRelay::end_by(signal_number);
}

// The terminal has hung up or gone: what can be put back is, and the program ends at once.
void TerminalPlatform::lose_terminal() {
  terminal_lost_ = true;
  restore_terminal(Ending::cut_short);
  session_->restore_settings();
  std::exit(1);
}

}  // namespace zorvane

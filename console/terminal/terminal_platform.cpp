// The terminal platform's display and its wait: keys, deadlines and every signal meet in one
// ppoll, and the signals are acted on here alone.
#include "terminal_platform.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "linux_console.hpp"
#include "terminal_capabilities.hpp"

namespace zorvane {

namespace {

using terminal::DecodedInput;

constexpr std::string_view no_terminal_message =
    "zorvane: needs a terminal on standard input and output\n";
constexpr std::string_view no_signals_message = "zorvane: cannot set up its signal handling\n";

// A lone ESC is the Escape key when nothing follows it within 50 ms, as curses and the common
// editors have it.
constexpr TimerCycles escape_timeout{timer_hz / 20};
// How long before a wait's own deadline the program stops sleeping and watches the clock.
constexpr TimerCycles deadline_watch{timer_hz / 2000};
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
  const std::string missing =
      terminal::missing_capability(connection.term, connection.endpoints.output_fd);
  if (!missing.empty()) {
    say_on_stderr(missing);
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
  auto link =
      std::make_unique<terminal::TerminalLink>(clock, std::move(session), std::move(signals));
  std::unique_ptr<TerminalPlatform> platform(new TerminalPlatform(clock, std::move(link), profile));
  platform->enter();
  return platform;
}

TerminalPlatform::TerminalPlatform(const SteadyClock& clock,
                                   std::unique_ptr<terminal::TerminalLink> link,
                                   terminal::TerminalProfile profile)
    : clock_(clock),
      link_(std::move(link)),
      session_(link_->session()),
      profile_(profile),
      writer_(profile.colors, profile.erase),
      decoder_(profile.keys) {
  decoded_.reserve(1024);
  input_.reserve(1024);
  constexpr std::size_t largest_frame_bytes = 65536;
  output_.reserve(largest_frame_bytes);
}

TerminalPlatform::~TerminalPlatform() { leave(Ending::cut_short); }

void TerminalPlatform::show(const Cells& cells) {
  picture_ = cells;
  has_picture_ = true;
  picture_blinks_ = has_blinking_cell(cells);
  blink_.picture_shown(picture_blinks_, clock_.now());
  // A resize or a return from a stop that is dealt with here draws this picture already.
  const int frames_before = frames_written_;
  act_on_signals();
  if (frames_written_ == frames_before) {
    draw(Repaint::changes);
  }
}

void TerminalPlatform::show_final(const Cells& cells, CursorPlace cursor) {
  picture_ = cells;
  has_picture_ = true;
  // A stop during the write repaints the picture on resume; the last frame goes out again.
  int frames_before = 0;
  do {
    if (!size_.holds_screen()) {
      return;
    }
    frames_before = frames_written_;
    output_.clear();
    writer_.write_final_frame(cells, cursor, output_);
    write_out(output_);
  } while (frames_written_ != frames_before);
  final_picture_shown_ = true;
}

std::optional<KeyDown> TerminalPlatform::next_key_down(const Wait& wait) {
  const bool only_arrived =
      wait.purpose == WaitPurpose::poll || (wait.deadline && *wait.deadline <= clock_.now());
  if (!only_arrived && wait.purpose == WaitPurpose::pause && profile_.is_linux_console) {
    if (const auto state = terminal::read_console_shift_state(session_.input_fd())) {
      modifier_watch_.start(*state);
      next_modifier_look_ = clock_.now() + modifier_look_interval;
    }
  }
  while (true) {
    act_on_signals();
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
      draw(Repaint::changes);
      continue;
    }
    if (wait.deadline && now >= *wait.deadline) {
      modifier_watch_.stop();
      return std::nullopt;
    }
    const std::optional<Instant> wake = next_wake(wait);
    wait_until(wake, wake && wake == wait.deadline ? WakeFor::deadline : WakeFor::other);
  }
}

void TerminalPlatform::end_program(int status) {
  leave(final_picture_shown_ ? Ending::after_final_picture : Ending::cut_short);
  std::exit(status);
}

void TerminalPlatform::take_input() {
  for (int reads = 0; reads < most_reads_at_once; ++reads) {
    input_.clear();
    const auto result = session_.read_available(input_);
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

// Every key-down is dated by the read that brought its last byte: a lone Escape that comes out of
// the timeout is as old as its byte.
void TerminalPlatform::handle(const DecodedInput& input) {
  switch (input.kind) {
    case DecodedInput::Kind::key_down: {
      KeyDown key_down = input.key_down;
      key_down.arrived_at = last_input_at_;
      pending_.push(key_down);
      return;
    }
    case DecodedInput::Kind::keyboard_flags_reply:
      // Only the answer to the program's own query counts: the same bytes typed or pasted, or
      // a late answer once the way out has begun, must not turn the protocol on.
      if (keyboard_reply_awaited_ && phase_ != Phase::leaving) {
        keyboard_reply_awaited_ = false;
        start_keyboard_protocol();
      }
      return;
    case DecodedInput::Kind::device_attributes_reply:
      ++device_replies_;
      // Terminals answer in order: the answer to the query sent after the keyboard query means
      // that no keyboard answer is coming.
      if (device_replies_ >= keyboard_query_answered_by_) {
        keyboard_reply_awaited_ = false;
      }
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
  const auto state = terminal::read_console_shift_state(session_.input_fd());
  if (state && modifier_watch_.key_went_down(*state)) {
    pending_.push(KeyDown::modifier_only());
  }
}

// The one place where signals take effect, whether they came during a wait, a write or a call on
// the terminal. On the way out only an ending signal still counts.
void TerminalPlatform::act_on_signals() {
  const terminal::PendingSignals signals = link_->take_signals();
  if (signals.ending_signal != 0) {
    end_by_signal(signals.ending_signal);
  }
  if (phase_ == Phase::leaving) {
    return;
  }
  for (int count = 0; count < signals.interrupts; ++count) {
    pending_.push(KeyDown::ctrl_break());
  }
  if (signals.stop_asked) {
    suspend();
    resume();
  } else if (signals.continued) {
    resume();
  } else if (signals.resized) {
    redraw_whole();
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

void TerminalPlatform::wait_until(std::optional<Instant> until, WakeFor wake_for) {
  std::optional<std::chrono::nanoseconds> limit;
  if (until) {
    const TimerCycles left = *until - clock_.now();
    const bool deadline = wake_for == WakeFor::deadline;
    if (deadline && left <= deadline_watch) {
      // The kernel wakes a timed wait up to a few hundred microseconds late; the last stretch
      // before a pause's tick is watched with polls that do not wait, so no pause overruns it.
      limit = std::chrono::nanoseconds::zero();
    } else {
      // Rounded up, so that the wait never ends just short of the moment and spins.
      limit =
          to_nanoseconds(deadline ? left - deadline_watch : left) + std::chrono::microseconds{1};
    }
  }
  link_->wait_for_input(limit);
}

// The answers to every device attributes query sent so far, or the limit; signals are taken
// meanwhile as in every other wait.
void TerminalPlatform::wait_for_device_reply(TimerCycles limit) {
  const Instant until = clock_.now() + limit;
  while (device_replies_ < device_queries_) {
    act_on_signals();
    take_input();
    if (device_replies_ >= device_queries_ || clock_.now() >= until) {
      return;
    }
    wait_until(until, WakeFor::other);
  }
}

void TerminalPlatform::redraw_whole() {
  size_ = session_.size();
  writer_.forget_screen();
  notice_shown_ = false;
  draw(Repaint::whole);
}

void TerminalPlatform::draw(Repaint repaint) {
  output_.clear();
  if (!size_.holds_screen()) {
    if (repaint == Repaint::whole || !notice_shown_) {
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

// A write is cut short by an ending signal or a stop, which are acted on at once: the rest of
// the write is given up (the way out puts the terminal back instead; the resume repaints all).
void TerminalPlatform::write_out(std::string_view bytes) {
  switch (link_->write(bytes, std::nullopt)) {
    case terminal::TerminalLink::WriteResult::written:
    case terminal::TerminalLink::WriteResult::timed_out:
      return;
    case terminal::TerminalLink::WriteResult::ending_signal:
    case terminal::TerminalLink::WriteResult::stop_asked:
      act_on_signals();
      return;
    case terminal::TerminalLink::WriteResult::gone:
      lose_terminal();
  }
}

}  // namespace zorvane

// The terminal platform's display and its wait: keys, deadlines and every signal meet in one
// ppoll, and the signals are acted on here alone.
#include "terminal_platform.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "../standard_error.hpp"
#include "linux_console.hpp"
#include "standard_error_hold.hpp"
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
// How often the Linux console's shift state is looked at during a pause.
constexpr TimerCycles modifier_look_interval{timer_hz / 50};
// Input read in one go before the program gets on with its wait.
constexpr int most_reads_at_once = 64;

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
  terminal::hold_standard_error(connection.endpoints.output_fd, session->writing_fd());
  // A pause ends on its tick; the kernel's default slack of 50 us on every timed wake-up would
  // only make pauses late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const terminal::TerminalProfile profile = terminal::profile_for(
      terminal::TerminalNames{connection.term, connection.colorterm, connection.screen_session,
                              connection.tmux},
      terminal::terminfo_repeat(connection.term, connection.endpoints.output_fd));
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
      writer_(profile),
      decoder_(profile.keys),
      key_wait_(clock) {
  decoded_.reserve(1024);
  input_.reserve(1024);
  constexpr std::size_t largest_frame_bytes = 65536;
  output_.reserve(largest_frame_bytes);
}

TerminalPlatform::~TerminalPlatform() { leave(Ending::cut_short); }

void TerminalPlatform::show(const Cells& cells) {
  picture_ = cells;
  has_picture_ = true;
  key_wait_.picture_shown(cells);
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
  start_modifier_watch(wait);
  const std::optional<KeyDown> key_down = key_wait_.next_key_down(wait, *this);
  modifier_watch_.stop();
  return key_down;
}

void TerminalPlatform::end_program(int status) {
  leave(final_picture_shown_ ? Ending::after_final_picture : Ending::cut_short);
  std::exit(status);
}

// Bare modifier presses end a pause only where the terminal is the Linux console, whose shift
// state can be read.
void TerminalPlatform::start_modifier_watch(const Wait& wait) {
  if (wait.purpose != WaitPurpose::pause || !profile_.is_linux_console() ||
      takes_only_arrived(wait, clock_.now())) {
    return;
  }
  if (const auto state = terminal::read_console_shift_state(session_.input_fd())) {
    modifier_watch_.start(*state);
    next_modifier_look_ = clock_.now() + modifier_look_interval;
  }
}

void TerminalPlatform::take_arrived() {
  act_on_signals();
  take_input();
  const Instant now = clock_.now();
  expire_escape(now);
  watch_modifiers(now);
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
    case DecodedInput::Kind::key_down:
      key_wait_.arrive(input.key_down.dated(last_input_at_));
      return;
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
    key_wait_.arrive(KeyDown::modifier_only());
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
    key_wait_.arrive(KeyDown::ctrl_break());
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

std::optional<Instant> TerminalPlatform::own_wake() const {
  std::optional<Instant> wake;
  if (decoder_.has_partial()) {
    wake = last_input_at_ + escape_timeout;
  }
  if (modifier_watch_.watching()) {
    wake = wake ? std::min(*wake, next_modifier_look_) : next_modifier_look_;
  }
  return wake;
}

void TerminalPlatform::sleep(const Sleep& sleep) {
  std::optional<std::chrono::nanoseconds> limit;
  if (sleep.span == TimerCycles::zero()) {
    limit = std::chrono::nanoseconds::zero();
  } else if (sleep.span) {
    // Rounded up, so that the sleep never ends just short of the moment and spins; a deadline's
    // span stops short of the deadline by far more than that.
    limit = to_nanoseconds(*sleep.span) + std::chrono::microseconds{1};
  }
  link_->wait_for_input(limit);
}

void TerminalPlatform::show_blink_phase() { draw(Repaint::changes); }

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
    sleep(Sleep{std::max(until - clock_.now(), TimerCycles::zero()), WakeFor::other});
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
  writer_.write_frame(picture_, key_wait_.blink_phase(), output_);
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

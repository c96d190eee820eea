#include "console.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace zorvane {

namespace {

constexpr int lowest_tone_hz = 37;
constexpr int highest_tone_hz = 32767;
constexpr double tone_periods_per_tick = 22.0;
// The break ending lets the operator see its message before it takes a key (about half a second).
constexpr TimerCycles break_delay{timer_hz / 2};

Text text_of(std::uint8_t code) { return Text(1, static_cast<char>(code)); }

// poll_key's text: empty for no key, two characters for an extended key.
Text poll_text(std::optional<KeyEvent> key) {
  if (!key) {
    return {};
  }
  if (key->is_extended()) {
    return text_of(0) + text_of(key->scan);
  }
  return text_of(key->character);
}

}  // namespace

ToneCommand tone_command(int frequency_hz, double duration_ticks) {
  if (duration_ticks == 0.0) {
    return {ToneCommand::Kind::stop, {}};
  }
  if (!(duration_ticks > 0.0) || duration_ticks > 1e12) {
    return {};
  }
  const double rounded = std::round(tone_periods_per_tick * duration_ticks);
  const auto periods = static_cast<std::int64_t>(std::floor(rounded * 1.5));
  if (periods == 0) {
    return {};
  }
  const int frequency = std::clamp(frequency_hz, lowest_tone_hz, highest_tone_hz);
  const auto divisor = static_cast<int>(speaker_divisor_base / frequency);
  return {ToneCommand::Kind::play, Tone{divisor, periods}};
}

Console::Console(Platform platform) : platform_(platform) {}

void Console::reset_view() { screen_.reset_view(); }

void Console::clear_screen() { screen_.clear_screen(); }

void Console::locate(int row, int column) { screen_.locate(row, column); }

void Console::set_color(int foreground, int background) {
  screen_.set_color(foreground, background);
}

void Console::print_text(std::string_view text) { screen_.write(text); }

void Console::print_line(std::string_view text) {
  screen_.write(text);
  screen_.line_end();
}

Text Console::glyph(int code) { return text_of(static_cast<std::uint8_t>(code & 0xFF)); }

bool Console::take_key_down(const Wait& wait) {
  const std::optional<KeyDown> key_down = platform_.keys.next_key_down(wait);
  if (!key_down) {
    return false;
  }
  note_key_down(*key_down);
  return true;
}

void Console::note_key_down(const KeyDown& key_down) {
  if (key_down.is_ctrl_break()) {
    break_latch_ = true;
  }
  if (const std::optional<KeyEvent> event = key_down.event()) {
    queue_.push(*event);
  }
}

void Console::take_arrived_key_downs() {
  const Wait poll{WaitPurpose::poll, platform_.clock.now()};
  while (take_key_down(poll)) {
  }
}

// The picture goes out before every read, also when a key is already queued: a prompt whose key
// was typed ahead still flashes up. Key-downs that arrive together are queued together before
// the read takes one, so a burst that overflows the queue loses its last keys whichever read
// comes next.
void Console::wait_for_key_event() {
  take_arrived_key_downs();
  platform_.display.show(screen_.cells());
  while (queue_.empty()) {
    if (take_key_down(Wait{WaitPurpose::key_event, std::nullopt})) {
      take_arrived_key_downs();
    }
  }
}

Text Console::read_key() {
  wait_for_key_event();
  const KeyEvent key = *queue_.pop();
  return text_of(key.character);
}

Text Console::poll_key() {
  take_arrived_key_downs();
  platform_.display.show(screen_.cells());
  return poll_text(queue_.pop());
}

// Blocks instead of spinning on poll_key; it takes exactly the one event that poll_key would.
void Console::wait_any_key() {
  wait_for_key_event();
  queue_.pop();
}

void Console::sleep_seconds(std::int32_t seconds) {
  if (seconds <= 0) {
    return;
  }
  // Key-downs that came before the pause belong to the queue, not to the pause.
  take_arrived_key_downs();
  platform_.display.show(screen_.cells());
  const std::int64_t ticks = pause_ticks(seconds);
  const Instant began = platform_.clock.now();
  const Wait pause{WaitPurpose::pause, start_of_tick(tick_number(began) + ticks), ticks};
  // A key-down whose bytes came before the pause (a lone Escape is known only once its timeout
  // has run out) is queued like any other, but the pause goes on.
  while (const std::optional<KeyDown> key_down = platform_.keys.next_key_down(pause)) {
    note_key_down(*key_down);
    const std::optional<Instant> arrived_at = key_down->arrived_at();
    if (!arrived_at || *arrived_at >= began) {
      return;
    }
  }
}

void Console::tone(int frequency_hz, double duration_ticks) {
  const ToneCommand command = tone_command(frequency_hz, duration_ticks);
  if (command.kind == ToneCommand::Kind::nothing) {
    return;
  }
  if (command.kind == ToneCommand::Kind::stop) {
    platform_.tones.stop();
    return;
  }
  take_arrived_key_downs();
  if (break_latch_) {
    end_on_break();
  }
  // Handed over before the wait, so the player can join it to the sounding tone on the sample
  // however late the wait ends.
  platform_.tones.queue(command.tone);
  wait_for_tone_end();
}

void Console::wait_for_tone_end() {
  if (platform_.tones.time_until_queued_starts() <= TimerCycles::zero()) {
    return;
  }
  platform_.display.show(screen_.cells());
  for (TimerCycles left = platform_.tones.time_until_queued_starts(); left > TimerCycles::zero();
       left = platform_.tones.time_until_queued_starts()) {
    take_key_down(Wait{WaitPurpose::tone_end, platform_.clock.now() + left});
    if (break_latch_) {
      // The tone that saw the break never starts; the one sounding plays on to its end.
      platform_.tones.withdraw_queued();
      end_on_break();
    }
  }
}

void Console::end_on_break() {
  queue_.clear();
  screen_.write("*Break*", TextScreen::Coloring::keep_cell_colours);
  screen_.line_end();
  screen_.write("Hit any key to return to system", TextScreen::Coloring::keep_cell_colours);
  platform_.display.show(screen_.cells());
  const Instant delay_end = platform_.clock.now() + break_delay;
  while (platform_.clock.now() < delay_end) {
    take_key_down(Wait{WaitPurpose::break_delay, delay_end});
  }
  take_arrived_key_downs();
  queue_.clear();
  wait_for_key_event();
  queue_.pop();
  screen_.line_end();
  terminate();
}

void Console::terminate() {
  platform_.tones.stop();
  const PrintPosition position = screen_.print_position();
  platform_.display.show_final(
      screen_.cells(), CursorPlace{position.row, std::min(position.column, screen_columns)});
  platform_.exit.end_program(0);
  std::abort();  // end_program never comes back; the compiler cannot see that through the interface
}

}  // namespace zorvane

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keys.hpp"
#include "platform.hpp"
#include "text_screen.hpp"

namespace zorvane {

// A text is a sequence of 8-bit code page 437 codes.
using Text = std::string;

// The one object through which the program draws, reads keys, pauses, sounds tones and ends.
class Console {
 public:
  explicit Console(Platform platform);

  // The screen.
  void reset_view();
  void clear_screen();
  void locate(int row, int column);
  void set_color(int foreground, int background);
  void print_text(std::string_view text);
  void print_line(std::string_view text);
  [[nodiscard]] static Text glyph(int code);

  // The keyboard, time and the end.
  Text read_key();
  Text poll_key();
  void wait_any_key();
  void sleep_seconds(std::int32_t seconds);
  void tone(int frequency_hz, double duration_ticks);
  [[noreturn]] void terminate();

  [[nodiscard]] const TextScreen& screen() const { return screen_; }
  [[nodiscard]] std::size_t queued_keys() const { return queue_.size(); }

 private:
  // Takes one key-down from the platform into the queue or the break latch.
  bool take_key_down(const Wait& wait);
  void note_key_down(const KeyDown& key_down);
  void take_arrived_key_downs();
  void wait_for_key_event();
  void wait_for_tone_end();
  [[noreturn]] void end_on_break();

  Platform platform_;
  TextScreen screen_;
  KeyQueue queue_;
  bool break_latch_ = false;
};

// The ticks that sleep_seconds(n) counts: n x 18.2 rounded to the nearest whole tick.
constexpr std::int64_t pause_ticks(std::int64_t seconds) {
  return 18 * seconds + (seconds + 2) / 5;
}

// The tone of tone(frequency, duration): a duration of 0 stops a tone, and one that rounds to no
// periods at all is no tone.
struct ToneCommand {
  enum class Kind : std::uint8_t { nothing, stop, play };
  Kind kind = Kind::nothing;
  Tone tone;
};
ToneCommand tone_command(int frequency_hz, double duration_ticks);

}  // namespace zorvane

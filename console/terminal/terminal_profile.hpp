#pragma once

#include <cstdint>
#include <string_view>

#include "palette.hpp"

// What the program assumes of the terminal it runs in, from the names the environment gives it.
namespace zorvane::terminal {

// The family of key sequences the terminal sends where families disagree.
enum class KeyDialect : std::uint8_t {
  xterm,          // xterm, VTE, kitty, tmux, screen and most others
  rxvt,           // rxvt and rxvt-unicode: Shift+F1 is F11's sequence, F13 to F20 are Shift+F3..F10
  linux_console,  // the Linux console: ESC [ [ A..E for F1 to F5, ESC [ P for Pause
};

// How a terminal fills the cells it erases (ECH, EL, ED).
enum class EraseColor : std::uint8_t {
  current_background,  // in the background colour in force (bce), as xterm and tmux do
  default_background,  // in its own default background, as GNU screen does by default
};

// Whether the terminal repeats the last glyph written on CSI n b (REP), so that a run of one
// glyph in one colour costs one sequence.
enum class GlyphRepeat : std::uint8_t { none, rep };

// Whether the terminal's terminfo entry has rep, as CSI n b.
enum class TerminfoRepeat : std::uint8_t { absent, present };

struct TerminalNames {
  std::string_view term;              // $TERM
  std::string_view colorterm;         // $COLORTERM
  std::string_view screen_session{};  // $STY, set inside GNU screen
  std::string_view tmux{};            // $TMUX, set inside tmux
};

struct TerminalProfile {
  ColorMode colors = ColorMode::ansi16;
  KeyDialect keys = KeyDialect::xterm;
  EraseColor erase = EraseColor::current_background;
  BrightForeground bright = BrightForeground::high_numbers;
  GlyphRepeat repeat = GlyphRepeat::none;

  // The kernel's console, whose shift state can be read to see bare modifier presses.
  [[nodiscard]] constexpr bool is_linux_console() const {
    return keys == KeyDialect::linux_console;
  }

  friend constexpr bool operator==(const TerminalProfile&, const TerminalProfile&) = default;
};

TerminalProfile profile_for(const TerminalNames& names,
                            TerminfoRepeat terminfo_repeat = TerminfoRepeat::absent);

}  // namespace zorvane::terminal

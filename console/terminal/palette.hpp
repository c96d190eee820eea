#pragma once

#include <array>
#include <cstdint>

#include "../text_palette.hpp"

// How the sixteen text colours are named to a terminal: as exact 24-bit values, as the nearest
// entries of the 256-colour palette, or as the sixteen ANSI colours.
namespace zorvane::terminal {

enum class ColorMode : std::uint8_t {
  ansi16,
  indexed256,
  direct_rgb,
};

// How a bright foreground is asked for in sixteen colours.
enum class BrightForeground : std::uint8_t {
  // SGR 90-97, which xterm and the terminals after it show as the bright colours.
  high_numbers,
  // SGR 1 (bold) with 30-37, and SGR 22 before a normal colour again: the Linux console takes
  // 90-97 as bold with 30-37, and a later 30-37 leaves its bold on.
  bold,
};

// The ANSI colour (0 to 15) that shows a text colour: the text palette counts blue, green, red
// as bits 0, 1, 2, ANSI counts red, green, blue.
constexpr int ansi_color_of(int text_color) {
  const int red = (text_color >> 2) & 1;
  const int green = (text_color >> 1) & 1;
  const int blue = text_color & 1;
  return (text_color & 8) | (blue << 2) | (green << 1) | red;
}

// The RGB value of an entry 16 to 255 of the xterm 256-colour palette: a 6x6x6 cube, then a
// ramp of 24 greys. Entries 0 to 15 are the terminal's own and are never used.
Rgb rgb_of_palette_entry(int entry);

// The entry 16 to 255 nearest to a colour (squared distance in RGB).
int nearest_palette_entry(Rgb color);

// The 256-colour entries that show the sixteen text colours.
const std::array<std::uint8_t, 16>& palette_entries_of_text_colors();

}  // namespace zorvane::terminal

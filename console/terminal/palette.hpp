#pragma once

#include <array>
#include <cstdint>

// How the sixteen text colours are named to a terminal: as exact 24-bit values, as the nearest
// entries of the 256-colour palette, or as the sixteen ANSI colours.
namespace zorvane::terminal {

enum class ColorMode : std::uint8_t {
  ansi16,
  indexed256,
  direct_rgb,
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// The standard colour text palette, by colour number.
inline constexpr std::array<Rgb, 16> text_palette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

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

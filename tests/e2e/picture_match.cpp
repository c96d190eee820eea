/*
 * Judges a terminal screen against the console picture it should show, and gathers a readable
 * account of the cells that do not fit. For each cell, match_picture settles the background first,
 * then the glyph with its foreground, and last the blink phase, which the first blinking glyph
 * found fixes for the rest of the picture. The expected colours come from the tables here, so an
 * error in the program's own palette cannot hide itself. outside_is_blank covers the part of a
 * larger screen that match_picture does not visit.
 */
#include "picture_match.hpp"

#include <array>

#include "console/cp437.hpp"

namespace zorvane::e2e {

namespace {

// The colours each mode is expected to name, written out here rather than taken from the
// program: exact RGB, the nearest xterm-256 entries, the ANSI order.
constexpr std::array<std::array<std::uint8_t, 3>, 16> expected_rgb = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
// Cube entries are 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215 and 255. Brown AA5500 is
// nearest to levels 3, 1, 0, so 16 + 108 + 6 = 130. The two greys come from the grey ramp, which
// is closer: 248 is level 168, against 170 wanted.
constexpr std::array<std::uint8_t, 16> expected_256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                       240, 63, 83, 87, 203, 207, 227, 231};
// ANSI numbers give red the lowest bit and blue the third, the reverse of the console's: blue 1
// becomes 4, brown 6 becomes 3, and the bright half keeps its added 8.
constexpr std::array<std::uint8_t, 16> expected_ansi = {0, 4,  2,  6,  1, 5,  3,  7,
                                                        8, 12, 10, 14, 9, 13, 11, 15};

bool is_blank_character(char32_t character) {
  return character == U' ' || character == U'\u00a0' || character == 0;
}

bool has_ink(std::uint8_t glyph) { return !is_blank_character(cp437::unicode_of[glyph]); }

// The kind must fit as well as the value, so a cell left in the terminal's default colours never
// matches, not even for black. text_color indexes the tables and must be 0 to 15.
bool color_is(const TerminalColor& color, int text_color, ColorMode mode) {
  const auto index = static_cast<std::size_t>(text_color);
  switch (mode) {
    case ColorMode::direct_rgb:
      return color.kind == TerminalColor::Kind::rgb && color.red == expected_rgb[index][0] &&
             color.green == expected_rgb[index][1] && color.blue == expected_rgb[index][2];
    case ColorMode::indexed256:
      return color.kind == TerminalColor::Kind::indexed && color.index == expected_256[index];
    case ColorMode::ansi16:
      return color.kind == TerminalColor::Kind::indexed && color.index == expected_ansi[index];
  }
  return false;
}

std::string describe(const TerminalColor& color) {
  switch (color.kind) {
    case TerminalColor::Kind::default_color:
      return "default";
    case TerminalColor::Kind::indexed:
      return "#" + std::to_string(color.index);
    case TerminalColor::Kind::rgb:
      return "rgb(" + std::to_string(color.red) + "," + std::to_string(color.green) + "," +
             std::to_string(color.blue) + ")";
  }
  return "?";
}

// Wanted colours are printed as console numbers, shown ones as the terminal holds them: "(3,5)
// wants A 15/1, shows B #231/#19" has the right colours in the 256-colour mode but the wrong
// letter.
std::string describe_difference(int row, int column, Cell wanted, const TerminalCell& got) {
  return "(" + std::to_string(row) + "," + std::to_string(column) + ") wants " +
         utf8_of(cp437::unicode_of[wanted.glyph]) + " " +
         std::to_string(foreground_of(wanted.attribute)) + "/" +
         std::to_string(background_of(wanted.attribute)) +
         (blinks(wanted.attribute) ? " blinking" : "") + ", shows " + utf8_of(got.character) + " " +
         describe(got.foreground) + "/" + describe(got.background) + "\n";
}

}  // namespace

PictureMatch match_picture(const VtermScreen& screen, const Cells& cells, ColorMode mode) {
  PictureMatch match{true, BlinkSeen::none, {}};
  int differences = 0;
  // Every differing cell fails the match, but only the first eight are described, which keeps the
  // message short when a whole picture is off.
  const auto differ = [&](int row, int column, Cell wanted, const TerminalCell& got) {
    match.matches = false;
    if (++differences <= 8) {
      match.differences += describe_difference(row, column, wanted, got);
    }
  };
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell wanted = cells.at(row, column);
      const TerminalCell got = screen.cell(row, column);
      const bool ink = has_ink(wanted.glyph);
      // Without ink the foreground cannot be seen, so any foreground passes there.
      const bool glyph_shown =
          ink ? got.character == cp437::unicode_of[wanted.glyph] &&
                    color_is(got.foreground, foreground_of(wanted.attribute), mode)
              : is_blank_character(got.character);
      // The background shows in both blink phases, so it is checked before the phase matters.
      if (!color_is(got.background, background_of(wanted.attribute), mode)) {
        differ(row, column, wanted, got);
        continue;
      }
      // A blinking blank looks the same in both phases and says nothing about which one is
      // showing, so it is treated like a steady cell.
      if (!blinks(wanted.attribute) || !ink) {
        if (!glyph_shown) {
          differ(row, column, wanted, got);
        }
        continue;
      }
      // Here none means that the cell fits neither phase, for example a B where a blinking A
      // belongs.
      const BlinkSeen seen = glyph_shown                         ? BlinkSeen::shown
                             : is_blank_character(got.character) ? BlinkSeen::hidden
                                                                 : BlinkSeen::none;
      // The first blinking glyph sets the phase; a later one in the other phase counts as a
      // difference and leaves the recorded phase alone.
      if (seen == BlinkSeen::none || (match.blink != BlinkSeen::none && seen != match.blink)) {
        differ(row, column, wanted, got);
        continue;
      }
      match.blink = seen;
    }
  }
  return match;
}

bool outside_is_blank(const VtermScreen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      // On a screen no larger than the picture every cell is skipped here, and the result is true.
      if (row <= screen_rows && column <= screen_columns) {
        continue;
      }
      const TerminalCell cell = screen.cell(row, column);
      // A blank painted in a colour fails too, even if that colour looks like the terminal's own
      // background.
      if (!is_blank_character(cell.character) ||
          cell.background.kind != TerminalColor::Kind::default_color) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace zorvane::e2e

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../console/cells.hpp"
#include "../console/console.hpp"

// The vocabulary the screen routines are written in: every drawing step is a colour, a place and
// a text written with or without a line end, so a routine reads as its list of steps.
namespace zorvane {

// A colour pair as the console takes it: foreground 0 to 31 (16 and up blink), background 0 to
// 15 (8 and up show as 0 to 7).
struct Color {
  int foreground = 0;
  int background = 0;

  friend constexpr bool operator==(Color, Color) = default;
};

// For the steps that write in whatever colour the step before them left set.
inline constexpr Color current_color{-1, -1};

// The colour pairs that play the same part on many screens; the pairs that appear once stay as
// numbers where they are drawn.
inline constexpr Color title_bar{0, 7};       // title bars, button labels, key badges
inline constexpr Color panel_body{15, 0};     // panel bodies and their edge marks
inline constexpr Color white_shadow{15, 15};  // solid shadows and highlights, shadow pre-fills
inline constexpr Color shade{7, 0};           // shade blocks: shadows at rest
// Black on background 15, which shows as 7: it looks like the title bar. Plain shadows, shadow
// pre-fills and some menus' badges.
inline constexpr Color light_grey{0, 15};
inline constexpr Color work_area{9, 9};    // the work area's blue
inline constexpr Color background{15, 9};  // the blue background of the main frame

enum class LineEnd : std::uint8_t { no, yes };

// The code page 437 glyphs the screens draw with, by their codes.
enum class Glyph : std::uint8_t {
  close_mark = 2,     // smiling face, near the right end of a panel's title bar
  button_mark = 15,   // sun, on a side button's label
  shade_block = 178,  // dark shade: shadows at rest
  solid_block = 219,  // full block: white shadows and highlights
  edge_mark = 221,    // left half block, on the left edge of panel bodies
  title_glyph = 224,  // small alpha, in the title bar
};

// A quoted text of the length its layout gives; a miscounted literal does not compile.
template <std::size_t Length>
consteval std::string_view exact(const char (&text)[Length + 1]) {
  return {text, Length};
}

namespace detail {
inline constexpr auto blank_cells = [] {
  std::array<char, screen_columns + 1> blanks{};
  blanks.fill(' ');
  return blanks;
}();
}  // namespace detail

// A run of spaces; no screen writes more than a full row and one.
constexpr std::string_view spaces(int count) {
  return std::string_view(detail::blank_cells.data(), detail::blank_cells.size())
      .substr(0, static_cast<std::size_t>(count));
}

// One drawing step: set the colour, place the print position, write.
void step(Console& console, int row, int column, Color color, std::string_view text,
          LineEnd line_end);
void step(Console& console, int row, int column, Color color, Glyph glyph, LineEnd line_end);

// A step written where the previous step left the print position.
void step_on(Console& console, Color color, std::string_view text, LineEnd line_end);
void step_on(Console& console, Color color, Glyph glyph, LineEnd line_end);

// A panel's body row: its text in the body colour without a line end, then at once the right
// shadow cell, one space, with a line end.
void body_row(Console& console, int row, int column, std::string_view text,
              Color shadow = white_shadow);

// A loop of one glyph per cell, each placed with its own locate: along a row from the first to
// the last column, or down a column from the first to the last row.
void glyph_run_across(Console& console, int row, int first_column, int last_column, Color color,
                      Glyph glyph, LineEnd line_end);
void glyph_run_down(Console& console, int first_row, int last_row, int column, Color color,
                    Glyph glyph, LineEnd line_end);

}  // namespace zorvane

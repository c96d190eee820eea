#include <array>
#include <string_view>

#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

namespace {

// The five buttons above Quit share one drawing order and differ only in these columns.
struct SideButton {
  std::string_view label;  // 9 characters, the button mark's space at the eighth
  int label_row = 0;
  Color shadow_prefill;
  LineEnd first_shade_line_end = LineEnd::no;
  LineEnd button_mark_line_end = LineEnd::no;
};

constexpr std::array<SideButton, 5> upper_buttons = {{
    {exact<9>(" Attach  "), 3, title_bar, LineEnd::no, LineEnd::no},
    {exact<9>(" Read    "), 7, white_shadow, LineEnd::no, LineEnd::no},
    {exact<9>(" Edit    "), 11, white_shadow, LineEnd::no, LineEnd::no},
    {exact<9>(" Write   "), 15, white_shadow, LineEnd::no, LineEnd::yes},
    {exact<9>(" Remove  "), 19, white_shadow, LineEnd::yes, LineEnd::yes},
}};

// The shadow cells are first laid down as spaces and then covered with shade blocks.
void draw_button(Console& console, const SideButton& button) {
  const int label_row = button.label_row;
  step(console, label_row, 2, title_bar, button.label, LineEnd::yes);
  body_row(console, label_row + 1, 2, spaces(9));
  step(console, label_row + 2, 4, button.shadow_prefill, spaces(8), LineEnd::yes);
  step(console, label_row + 1, 2, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, label_row + 2, 4, shade, Glyph::shade_block, button.first_shade_line_end);
  glyph_run_across(console, label_row + 2, 5, 11, shade, Glyph::shade_block, LineEnd::no);
  step(console, label_row + 1, 11, shade, Glyph::shade_block, LineEnd::no);
  step(console, label_row, 9, title_bar, Glyph::button_mark, button.button_mark_line_end);
}

// Quit's shadow row is the bottom row of the screen, where a line end would scroll everything:
// the edge mark comes before the shadow pre-fill, nothing on row 25 ends its line, and the print
// position leaves row 25 straight after each write there.
void draw_quit_button(Console& console) {
  step(console, 23, 2, title_bar, exact<9>(" Quit    "), LineEnd::yes);
  body_row(console, 24, 2, spaces(9));
  step(console, 24, 2, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 25, 4, white_shadow, spaces(8), LineEnd::no);
  console.locate(1, 1);
  glyph_run_across(console, 25, 4, 11, shade, Glyph::shade_block, LineEnd::no);
  console.locate(1, 1);
  step(console, 24, 11, shade, Glyph::shade_block, LineEnd::no);
  step(console, 23, 9, title_bar, Glyph::button_mark, LineEnd::no);
}

}  // namespace

void draw_side_buttons(Console& console) {
  for (const SideButton& button : upper_buttons) {
    draw_button(console, button);
  }
  draw_quit_button(console);
}

}  // namespace zorvane

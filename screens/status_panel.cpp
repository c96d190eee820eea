#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// The panel stays empty: its title bar carries no close mark, and its shadow is shade blocks
// laid over cells first written as spaces. It reaches the bottom row, so nothing there ends its
// line and the print position leaves row 25 as soon as the pre-fill is down.
void draw_status_panel(Console& console) {
  step(console, 4, 40, title_bar, exact<38>(" Status and Nam Table                 "),
       LineEnd::yes);
  body_row(console, 5, 40, spaces(38));
  for (int row = 6; row <= 24; ++row) {
    body_row(console, row, 40, spaces(38), light_grey);
  }
  step(console, 25, 41, title_bar, spaces(38), LineEnd::no);
  console.locate(1, 1);
  glyph_run_across(console, 25, 41, 78, shade, Glyph::shade_block, LineEnd::no);
  glyph_run_down(console, 5, 24, 78, shade, Glyph::shade_block, LineEnd::no);
  glyph_run_down(console, 5, 24, 40, panel_body, Glyph::edge_mark, LineEnd::yes);
}

}  // namespace zorvane

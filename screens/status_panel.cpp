#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// The panel stays empty: its title bar carries no close mark, and its shadow is shade blocks
// laid over cells first written as spaces. It reaches the bottom row, so nothing there ends its
// line and the print position leaves row 25 as soon as the pre-fill is down.
void draw_status_panel(Console& console) {
  step(console, 4, 40, {0, 7}, exact<38>(" Status and Nam Table                 "), LineEnd::yes);
  step(console, 5, 40, {15, 0}, spaces(38), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  for (int row = 6; row <= 24; ++row) {
    step(console, row, 40, {15, 0}, spaces(38), LineEnd::no);
    step_on(console, {0, 15}, spaces(1), LineEnd::yes);
  }
  step(console, 25, 41, {0, 7}, spaces(38), LineEnd::no);
  console.locate(1, 1);
  glyph_run_across(console, 25, 41, 78, {7, 0}, Glyph::shade_block, LineEnd::no);
  glyph_run_down(console, 5, 24, 78, {7, 0}, Glyph::shade_block, LineEnd::no);
  glyph_run_down(console, 5, 24, 40, {15, 0}, Glyph::edge_mark, LineEnd::yes);
}

}  // namespace zorvane

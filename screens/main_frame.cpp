#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

namespace {

// Four characters longer than the row: the last four spaces wrap onto row 2, which the background
// then paints over.
constexpr std::string_view title_text = exact<84>(
    " ZORVANE                        Ver 2.4               SIO :     0000                ");

// Rows 2 to 9 take one space more than the row holds; each extra space lands on column 1 of the
// row below, which that row's own step paints again.
void paint_background(Console& console) {
  for (int row = 2; row <= 9; ++row) {
    step(console, row, 1, background, spaces(81), LineEnd::yes);
  }
  for (int row = 10; row <= 22; ++row) {
    step(console, row, 1, background, spaces(80), LineEnd::yes);
  }
}

}  // namespace

// The line end on row 25 is the program's one scroll: it lifts the band painted on rows 24 and 25
// to rows 23 and 24 and brings in row 25 blank in 0/9, so the band covers rows 23 to 25.
void draw_main_frame(Console& console) {
  step(console, 24, 1, {0, 9}, spaces(80), LineEnd::yes);
  step(console, 25, 1, {0, 9}, spaces(80), LineEnd::yes);
  console.locate(1, 1);
  console.set_color(0, 7);
  console.locate(1, 1);
  step(console, 1, 1, title_bar, title_text, LineEnd::yes);
  step(console, 1, 40, title_bar, Glyph::title_glyph, LineEnd::yes);
  paint_background(console);
}

void restore_background(Console& console) { paint_background(console); }

}  // namespace zorvane

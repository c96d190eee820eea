#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// Rows 3 and 15 reach column 80; the other rows stop short of it, and rows 23 to 25 stop at
// column 76, so the status panel's bottom right corner survives until the panel is drawn again.
// Row 25 ends without a line end, so the screen never scrolls.
void clear_work_area(Console& console) {
  step(console, 3, 13, work_area, spaces(68), LineEnd::yes);
  for (int row = 4; row <= 14; ++row) {
    step(console, row, 13, work_area, spaces(67), LineEnd::yes);
  }
  step(console, 15, 13, work_area, spaces(68), LineEnd::yes);
  for (int row = 16; row <= 22; ++row) {
    step(console, row, 13, work_area, spaces(67), LineEnd::yes);
  }
  step(console, 23, 13, work_area, spaces(64), LineEnd::yes);
  step(console, 24, 13, work_area, spaces(64), LineEnd::yes);
  step(console, 25, 13, work_area, spaces(64), LineEnd::no);
  console.locate(1, 1);
}

}  // namespace zorvane

#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// Writes nothing left of column 13, so the Attach highlight the make menu left stays in view
// while the prompt waits.
void show_attach_prompt(Console& console) {
  step(console, 3, 13, {0, 7}, exact<35>(" Attach                            "), LineEnd::yes);
  step(console, 3, 46, {0, 7}, Glyph::close_mark, LineEnd::yes);
  step(console, 4, 13, {15, 0}, spaces(35), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 5, 13, {15, 0}, exact<35>("  Please slide the phone into the  "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 6, 13, {15, 0}, exact<35>("  programming adaptor, or connect  "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 7, 13, {15, 0}, exact<35>("  the comms cable.., then          "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 8, 13, {15, 0}, spaces(35), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 9, 14, {0, 15}, spaces(35), LineEnd::yes);
  step(console, 4, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 5, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 6, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 7, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 8, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 7, 39, {0, 7}, exact<7>(" ENTER "), LineEnd::yes);
  glyph_run_across(console, 9, 14, 47, {15, 15}, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 4, 9, 48, {15, 15}, Glyph::solid_block, LineEnd::no);
  console.wait_any_key();
}

// The panel reaches the bottom row, where a line end would scroll the screen: the bottom shadow
// is written without one and the print position leaves row 25 straight after it. The Remove
// button is highlighted exactly while the prompt waits.
void show_remove_prompt(Console& console) {
  step(console, 19, 13, {0, 7}, exact<38>(" REMOVE PHONE                         "), LineEnd::yes);
  step(console, 19, 49, {0, 7}, Glyph::close_mark, LineEnd::yes);
  step(console, 20, 13, {15, 0}, spaces(38), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 21, 13, {15, 0}, exact<38>("   Please remove the phone from the   "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 22, 13, {15, 0}, exact<38>("  programming shoe or disconnect the  "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 23, 13, {15, 0}, exact<38>("  comms cable..,        then          "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 24, 13, {15, 0}, spaces(38), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 25, 14, {7, 15}, spaces(38), LineEnd::no);
  console.locate(1, 1);
  step(console, 23, 42, {0, 15}, exact<7>(" ENTER "), LineEnd::yes);
  step(console, 20, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 21, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 22, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 23, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 24, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  glyph_run_across(console, 25, 14, 51, {15, 15}, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 20, 25, 51, {15, 15}, Glyph::solid_block, LineEnd::no);
  glyph_run_across(console, 21, 4, 11, {15, 15}, Glyph::solid_block, LineEnd::no);
  step(console, 20, 11, {15, 15}, Glyph::solid_block, LineEnd::no);
  console.wait_any_key();
  glyph_run_across(console, 21, 4, 11, {7, 0}, Glyph::shade_block, LineEnd::no);
  step(console, 20, 11, {7, 0}, Glyph::shade_block, LineEnd::no);
}

}  // namespace zorvane

#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// Writes nothing left of column 13, so the Attach highlight the make menu left stays in view
// while the prompt waits.
void show_attach_prompt(Console& console) {
  step(console, 3, 13, title_bar, exact<35>(" Attach                            "), LineEnd::yes);
  step(console, 3, 46, title_bar, Glyph::close_mark, LineEnd::yes);
  body_row(console, 4, 13, spaces(35));
  body_row(console, 5, 13, exact<35>("  Please slide the phone into the  "));
  body_row(console, 6, 13, exact<35>("  programming adaptor, or connect  "));
  body_row(console, 7, 13, exact<35>("  the comms cable.., then          "));
  body_row(console, 8, 13, spaces(35));
  step(console, 9, 14, light_grey, spaces(35), LineEnd::yes);
  step(console, 4, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 5, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 6, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 7, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 8, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 7, 39, title_bar, exact<7>(" ENTER "), LineEnd::yes);
  glyph_run_across(console, 9, 14, 47, white_shadow, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 4, 9, 48, white_shadow, Glyph::solid_block, LineEnd::no);
  console.wait_any_key();
}

// The panel reaches the bottom row, where a line end would scroll the screen: the bottom shadow
// is written without one and the print position leaves row 25 straight after it. The Remove
// button is highlighted exactly while the prompt waits.
void show_remove_prompt(Console& console) {
  step(console, 19, 13, title_bar, exact<38>(" REMOVE PHONE                         "),
       LineEnd::yes);
  step(console, 19, 49, title_bar, Glyph::close_mark, LineEnd::yes);
  body_row(console, 20, 13, spaces(38));
  body_row(console, 21, 13, exact<38>("   Please remove the phone from the   "));
  body_row(console, 22, 13, exact<38>("  programming shoe or disconnect the  "));
  body_row(console, 23, 13, exact<38>("  comms cable..,        then          "));
  body_row(console, 24, 13, spaces(38));
  step(console, 25, 14, {7, 15}, spaces(38), LineEnd::no);
  console.locate(1, 1);
  step(console, 23, 42, light_grey, exact<7>(" ENTER "), LineEnd::yes);
  step(console, 20, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 21, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 22, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 23, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 24, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  glyph_run_across(console, 25, 14, 51, white_shadow, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 20, 25, 51, white_shadow, Glyph::solid_block, LineEnd::no);
  glyph_run_across(console, 21, 4, 11, white_shadow, Glyph::solid_block, LineEnd::no);
  step(console, 20, 11, white_shadow, Glyph::solid_block, LineEnd::no);
  console.wait_any_key();
  glyph_run_across(console, 21, 4, 11, shade, Glyph::shade_block, LineEnd::no);
  step(console, 20, 11, shade, Glyph::shade_block, LineEnd::no);
}

}  // namespace zorvane

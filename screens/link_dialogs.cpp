#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// The link is only a picture: the dialog holds "busy" for three seconds and "idle" for one with
// the Attach button highlighted, then settles its shadow and the button's into shade blocks.
void run_comms_init(Console& console) {
  console.tone(3000, 3);
  step(console, 3, 13, {0, 7}, exact<35>("  Comms initialise...              "), LineEnd::yes);
  step(console, 3, 46, {0, 7}, Glyph::close_mark, LineEnd::yes);
  step(console, 4, 13, {15, 0}, spaces(35), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 5, 13, {15, 0}, exact<35>("  Establishing link..              "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 6, 13, {15, 0}, spaces(35), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 7, 14, {0, 15}, spaces(35), LineEnd::yes);
  step(console, 4, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 5, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 6, 13, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 5, 36, {20, 7}, exact<6>(" Wait "), LineEnd::yes);
  step(console, 1, 60, {0, 7}, exact<4>("busy"), LineEnd::yes);
  glyph_run_across(console, 7, 14, 47, {15, 15}, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 4, 7, 48, {15, 15}, Glyph::solid_block, LineEnd::no);
  glyph_run_across(console, 5, 4, 11, {15, 15}, Glyph::solid_block, LineEnd::no);
  step(console, 4, 11, {15, 15}, Glyph::solid_block, LineEnd::no);
  console.sleep_seconds(3);
  step(console, 1, 60, {0, 7}, exact<4>("idle"), LineEnd::yes);
  console.sleep_seconds(1);
  glyph_run_across(console, 7, 14, 47, {7, 0}, Glyph::shade_block, LineEnd::no);
  glyph_run_down(console, 4, 7, 48, {7, 0}, Glyph::shade_block, LineEnd::no);
  glyph_run_across(console, 5, 4, 11, {7, 0}, Glyph::shade_block, LineEnd::no);
  step(console, 4, 11, {7, 0}, Glyph::shade_block, LineEnd::no);
}

// The one dialog that reaches into the side-button column (from column 10); its shadow stays
// solid until the background is repainted after it. Any key at all dismisses it.
void show_timeout_error(Console& console) {
  step(console, 9, 10, {0, 7},
       exact<59>(" Software unhappy ! ....  Communications Timeout Error..   "), LineEnd::yes);
  step(console, 9, 67, {0, 7}, Glyph::close_mark, LineEnd::yes);
  step(console, 10, 10, {15, 0}, spaces(59), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 11, 10, {15, 0},
       exact<59>("  The link to the phone has failed , this is usually       "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 12, 10, {15, 0},
       exact<59>("  caused by a loose connection, or the voltage to the      "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 13, 10, {15, 0},
       exact<59>("  programming adapter is out of tolerance....              "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 14, 10, {15, 0},
       exact<59>("                               press          to continue  "), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 15, 10, {15, 0}, Glyph::edge_mark, LineEnd::no);
  step_on(console, {15, 0}, spaces(58), LineEnd::no);
  step_on(console, {15, 15}, spaces(1), LineEnd::yes);
  step(console, 16, 11, {15, 15}, spaces(59), LineEnd::yes);
  step(console, 10, 10, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 11, 10, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 12, 10, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 13, 10, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 14, 10, {15, 0}, Glyph::edge_mark, LineEnd::yes);
  step(console, 14, 48, {0, 7}, exact<7>(" ENTER "), LineEnd::yes);
  glyph_run_across(console, 16, 11, 69, {15, 15}, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 10, 16, 69, {15, 15}, Glyph::solid_block, LineEnd::no);
  console.tone(40, 7);
  console.read_key();
}

}  // namespace zorvane

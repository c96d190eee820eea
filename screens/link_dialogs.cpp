/*
 * Draws two dialogs that play out a link attempt: one that waits on timers alone, and one that
 * reports a failure and waits for a key. Both lay down the text and plain shadows first, then put
 * edge marks, badges and glyph shadows over them, so the later steps have to stay later. No result
 * passes between them or back to the caller.
 */
#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

// The link is only a picture: the dialog holds "busy" for three seconds and "idle" for one with
// the Attach button highlighted, then settles its shadow and the button's into shade blocks.
void run_comms_init(Console& console) {
  console.tone(3000, 3);
  step(console, 3, 13, title_bar, exact<35>("  Comms initialise...              "), LineEnd::yes);
  step(console, 3, 46, title_bar, Glyph::close_mark, LineEnd::yes);
  // The text fills columns 13 to 47 and its shadow cell falls in column 48, where the downward
  // loop later draws.
  body_row(console, 4, 13, spaces(35));
  body_row(console, 5, 13, exact<35>("  Establishing link..              "));
  body_row(console, 6, 13, spaces(35));
  step(console, 7, 14, light_grey, spaces(35), LineEnd::yes);
  // The body rows wrote a space in column 13, so the edge marks have to come after them.
  step(console, 4, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 5, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 6, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  // Foreground 20 blinks. The six cells, columns 36 to 41, fall on the spaces after "link..".
  step(console, 5, 36, {20, 7}, exact<6>(" Wait "), LineEnd::yes);
  step(console, 1, 60, title_bar, exact<4>("busy"), LineEnd::yes);
  // This run stops at column 47 because the next one, down column 48 to row 7, takes the corner.
  glyph_run_across(console, 7, 14, 47, white_shadow, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 4, 7, 48, white_shadow, Glyph::solid_block, LineEnd::no);
  glyph_run_across(console, 5, 4, 11, white_shadow, Glyph::solid_block, LineEnd::no);
  step(console, 4, 11, white_shadow, Glyph::solid_block, LineEnd::no);
  console.sleep_seconds(3);
  // Same place and length as "busy", so no letter of it is left behind.
  step(console, 1, 60, title_bar, exact<4>("idle"), LineEnd::yes);
  console.sleep_seconds(1);
  // These four steps repeat the cells of the white ones above exactly; a range changed in one set
  // but not in the other would leave white blocks behind.
  glyph_run_across(console, 7, 14, 47, shade, Glyph::shade_block, LineEnd::no);
  glyph_run_down(console, 4, 7, 48, shade, Glyph::shade_block, LineEnd::no);
  glyph_run_across(console, 5, 4, 11, shade, Glyph::shade_block, LineEnd::no);
  step(console, 4, 11, shade, Glyph::shade_block, LineEnd::no);
}

// The one dialog that reaches into the side-button column (from column 10); its shadow stays
// solid until the background is repainted after it. Any key at all dismisses it.
void show_timeout_error(Console& console) {
  step(console, 9, 10, title_bar,
       exact<59>(" Software unhappy ! ....  Communications Timeout Error..   "), LineEnd::yes);
  step(console, 9, 67, title_bar, Glyph::close_mark, LineEnd::yes);
  body_row(console, 10, 10, spaces(59));
  body_row(console, 11, 10,
           exact<59>("  The link to the phone has failed , this is usually       "));
  body_row(console, 12, 10,
           exact<59>("  caused by a loose connection, or the voltage to the      "));
  body_row(console, 13, 10,
           exact<59>("  programming adapter is out of tolerance....              "));
  body_row(console, 14, 10,
           exact<59>("                               press          to continue  "));
  // Here the edge mark is part of the row: 1 + 58 cells fill columns 10 to 68, and the shadow
  // falls in column 69 as on the rows above.
  step(console, 15, 10, panel_body, Glyph::edge_mark, LineEnd::no);
  step_on(console, panel_body, spaces(58), LineEnd::no);
  step_on(console, white_shadow, spaces(1), LineEnd::yes);
  step(console, 16, 11, white_shadow, spaces(59), LineEnd::yes);
  step(console, 10, 10, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 11, 10, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 12, 10, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 13, 10, panel_body, Glyph::edge_mark, LineEnd::yes);
  step(console, 14, 10, panel_body, Glyph::edge_mark, LineEnd::yes);
  // The badge takes columns 48 to 54, inside the ten-space gap between "press" and "to continue"
  // in columns 46 to 55.
  step(console, 14, 48, title_bar, exact<7>(" ENTER "), LineEnd::yes);
  // Both runs include the corner at row 16, column 69; the second draws the same block there
  // again.
  glyph_run_across(console, 16, 11, 69, white_shadow, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 10, 16, 69, white_shadow, Glyph::solid_block, LineEnd::no);
  console.tone(40, 7);
  console.read_key();
}

}  // namespace zorvane

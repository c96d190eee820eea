#include <string_view>

#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

namespace {

// A body row: the edge mark, 28 cells of text, and the right shadow cell in plain light grey.
void edged_body_row(Console& console, int row, std::string_view text) {
  step(console, row, 25, panel_body, Glyph::edge_mark, LineEnd::no);
  step_on(console, panel_body, text, LineEnd::no);
  step_on(console, light_grey, spaces(1), LineEnd::yes);
}

}  // namespace

// Unlike the other panels its shadow stays plain light grey. The virus check checks nothing: a
// green bar turns red one cell a second, then always reads "Checked: OK".
void show_help_splash(Console& console) {
  step(console, 7, 25, title_bar, exact<29>(" USAGE/HELP                  "), LineEnd::yes);
  step(console, 7, 52, title_bar, Glyph::close_mark, LineEnd::yes);
  edged_body_row(console, 8, spaces(28));
  edged_body_row(console, 9, exact<28>(" This prototype console is  "));
  edged_body_row(console, 10, exact<28>(" the property of its maker; "));
  edged_body_row(console, 11, exact<28>(" it is not for sale, hire   "));
  edged_body_row(console, 12, exact<28>(" or copying of any kind.    "));
  edged_body_row(console, 13, exact<28>(" All rights reserved.       "));
  edged_body_row(console, 14, spaces(28));
  edged_body_row(console, 15, exact<28>("        PROTOTYPE           "));
  for (int row = 16; row <= 21; ++row) {
    edged_body_row(console, row, spaces(28));
  }
  step(console, 22, 26, white_shadow, spaces(29), LineEnd::yes);
  step(console, 19, 32, panel_body, exact<14>("Virus Checking"), LineEnd::yes);
  step(console, 16, 29, {25, 0}, exact<21>("NOT AVAIABLE FOR SALE"), LineEnd::yes);
  step(console, 18, 32, {2, 2}, spaces(14), LineEnd::yes);
  for (int column = 32; column <= 45; ++column) {
    console.sleep_seconds(1);
    step(console, 18, column, {4, 4}, spaces(1), LineEnd::yes);
  }
  step(console, 18, 33, {7, 4}, exact<11>("Checked: OK"), LineEnd::yes);
  console.tone(2000, 2);
  console.tone(3000, 3);
  step(console, 20, 27, panel_body, exact<25>("Press         to Continue"), LineEnd::yes);
  step(console, 20, 33, light_grey, exact<7>(" ENTER "), LineEnd::yes);
  console.wait_any_key();
}

}  // namespace zorvane

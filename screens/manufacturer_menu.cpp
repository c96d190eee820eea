#include <array>
#include <string_view>

#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

namespace {

struct BodyRow {
  int row = 0;
  std::string_view text;  // starts on the edge mark's column, so its words begin at column 19
};

constexpr std::array<BodyRow, 15> body_rows = {{
    {4, exact<35>("      Select the manufacturer      ")},
    {5, exact<35>("      type from the list.          ")},
    {6, spaces(35)},
    {7, exact<35>("      Panasonic (D, E, F, G, H)    ")},
    {8, spaces(35)},
    {9, exact<35>("      Motorola (early and Tac II)  ")},
    {10, spaces(35)},
    {11, exact<35>("      Nokia-Mobira (100, 190, 101) ")},
    {12, spaces(35)},
    {13, exact<35>("      Technophone ( TP2 mk1, mk2 ) ")},
    {14, spaces(35)},
    {15, exact<35>("      Mitsubishi (Mt3, Mt4, Mt5 )  ")},
    {16, spaces(35)},
    {17, exact<35>("      Nec   (9a, 11a, P3, P4)      ")},
    {18, spaces(35)},
}};

}  // namespace

// Besides its own panel the menu marks the Attach side button as the step under way: a close mark
// over its button mark and its shadow in white. It undoes neither; later screens do. The solid
// blocks after the edge marks are written in the colour the edge marks left set.
void show_manufacturer_menu(Console& console) {
  console.sleep_seconds(1);
  step(console, 3, 13, title_bar, exact<35>(" Determine type                    "), LineEnd::yes);
  step(console, 3, 46, title_bar, Glyph::close_mark, LineEnd::yes);
  step(console, 3, 9, title_bar, Glyph::close_mark, LineEnd::yes);
  for (const BodyRow& body : body_rows) {
    body_row(console, body.row, 13, body.text);
  }
  step(console, 19, 14, white_shadow, spaces(35), LineEnd::yes);
  step(console, 7, 15, title_bar, exact<3>(" P "), LineEnd::yes);
  step(console, 9, 15, title_bar, exact<3>(" M "), LineEnd::yes);
  step(console, 11, 15, title_bar, exact<3>(" N "), LineEnd::yes);
  step(console, 13, 15, title_bar, exact<3>(" T "), LineEnd::yes);
  step(console, 15, 15, title_bar, exact<3>(" I "), LineEnd::yes);
  step(console, 17, 15, title_bar, exact<3>(" E "), LineEnd::yes);
  glyph_run_down(console, 4, 18, 13, panel_body, Glyph::edge_mark, LineEnd::yes);
  glyph_run_across(console, 19, 14, 48, current_color, Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 4, 18, 48, current_color, Glyph::solid_block, LineEnd::no);
  glyph_run_across(console, 5, 4, 11, current_color, Glyph::solid_block, LineEnd::no);
  step(console, 4, 11, current_color, Glyph::solid_block, LineEnd::no);
}

}  // namespace zorvane

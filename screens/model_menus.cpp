#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "drawing.hpp"
#include "screens.hpp"

namespace zorvane {

namespace {

// One piece of what a model menu draws between its title bar and its shadow loops, in the order
// the menu draws them.
struct MenuPiece {
  enum class Kind : std::uint8_t {
    body_row,        // the row's text from column 13 in 15/0, then its right shadow space in 15/15
    bottom_prefill,  // the bottom shadow row laid down as spaces from column 14
    continued,       // written where the previous piece left the print position
    badge,           // a key badge at the menu's badge column, with a line end
  };
  Kind kind = Kind::body_row;
  int row = 0;
  std::string_view text;
  Color color;
  LineEnd line_end = LineEnd::yes;
};

constexpr MenuPiece body(int row, std::string_view text) {
  return {MenuPiece::Kind::body_row, row, text, panel_body, LineEnd::no};
}
constexpr MenuPiece prefill(std::string_view text, Color color, LineEnd line_end) {
  return {MenuPiece::Kind::bottom_prefill, 0, text, color, line_end};
}
constexpr MenuPiece continued(std::string_view text, Color color, LineEnd line_end) {
  return {MenuPiece::Kind::continued, 0, text, color, line_end};
}
constexpr MenuPiece badge(int row, std::string_view text, Color color) {
  return {MenuPiece::Kind::badge, row, text, color, LineEnd::yes};
}

enum class EdgeMarks : std::uint8_t { none, each_body_row };

// W is the width of the title bar and the body rows from column 13, B the last body row; the
// right shadow is column 13 + W and the bottom shadow row B + 1.
struct ModelMenu {
  Manufacturer make = Manufacturer::Panasonic;
  std::string_view corner_code;  // title bar, row 1 from column 70
  int pause_first_seconds = 0;
  int width = 0;  // W
  Color title_color;
  int close_mark_column = 0;
  int last_body_row = 0;  // B
  EdgeMarks edge_marks = EdgeMarks::none;
  int badge_column = 0;
  std::string_view title;
  std::span<const MenuPiece> pieces;
  int bottom_loop_length = 0;  // Lb: solid blocks from column 14 on row B + 1
  int right_loop_length = 0;   // Lr: solid blocks from row 4 down column 13 + W
};

constexpr std::array panasonic_pieces = {
    body(4, spaces(35)),
    body(5, exact<35>("      D series Handportables       ")),
    body(6, spaces(35)),
    body(7, exact<35>("      E series Carphones           ")),
    body(8, spaces(35)),
    body(9, exact<35>("      F series Handportables       ")),
    body(10, spaces(35)),
    body(11, exact<35>("      G series Transportables      ")),
    body(12, spaces(35)),
    body(13, exact<35>("      H series Handportables       ")),
    body(14, spaces(35)),
    prefill(spaces(35), title_bar, LineEnd::yes),
    badge(5, exact<3>(" D "), title_bar),
    badge(7, exact<3>(" E "), title_bar),
    badge(9, exact<3>(" F "), title_bar),
    badge(11, exact<3>(" G "), title_bar),
    badge(13, exact<3>(" H "), title_bar),
};

// Row 12 goes before row 11; the ENTER badge in front of row 12 makes rows 12 and 13 one line.
constexpr std::array motorola_pieces = {
    body(4, spaces(30)),
    body(5, exact<30>("     8800/9800 Handportables  ")),
    body(6, spaces(30)),
    body(7, exact<30>("     8000SL/8500X Handptbles  ")),
    body(8, spaces(30)),
    body(9, exact<30>("     Any Black/Silver Box' !  ")),
    body(10, spaces(30)),
    body(12, exact<30>("         after (M, H or C)    ")),
    body(11, spaces(30)),
    body(13, exact<30>("  siezes  Tac II  versions    ")),
    body(14, spaces(30)),
    prefill(spaces(30), light_grey, LineEnd::yes),
    badge(5, exact<3>(" M "), light_grey),
    badge(7, exact<3>(" H "), light_grey),
    badge(9, exact<3>(" C "), light_grey),
    badge(12, exact<7>(" ENTER "), title_bar),
};

// Row 7 goes before row 6.
constexpr std::array nokia_mobira_pieces = {
    body(4, spaces(29)),
    body(5, exact<29>("      Autoline Carphones     ")),
    body(7, exact<29>("      100, 190 Handprtbles   ")),
    body(6, spaces(29)),
    body(8, spaces(29)),
    body(9, exact<29>("      101    Handportables   ")),
    body(10, spaces(29)),
    prefill(spaces(29), white_shadow, LineEnd::yes),
    badge(5, exact<3>(" A "), title_bar),
    badge(7, exact<3>(" H "), title_bar),
    badge(9, exact<3>(" P "), title_bar),
};

// Body rows, badges and the pre-fill interleave: row 12 before rows 10 and 11, the M badge
// between them, the T badge after the pre-fill.
constexpr std::array technophone_pieces = {
    body(4, spaces(29)),
    body(5, exact<29>("  Select the type of phone   ")),
    body(6, exact<29>("  you have connected  from   ")),
    body(7, exact<29>("  the list below:            ")),
    body(8, spaces(29)),
    body(9, exact<29>("       MK1  (Handportables)  ")),
    body(12, spaces(29)),
    badge(9, exact<3>(" M "), title_bar),
    body(10, spaces(29)),
    body(11, exact<29>("       TP2  (Handportables)  ")),
    prefill(spaces(29), title_bar, LineEnd::yes),
    badge(11, exact<3>(" T "), title_bar),
};

// The pre-fill stops one cell short and ends without a line end; the corner cell follows on.
constexpr std::array mitsubishi_pieces = {
    body(4, spaces(36)),
    body(5, exact<36>(" Select the type of phone that you  ")),
    body(6, exact<36>(" have connected from the list below ")),
    body(7, spaces(36)),
    body(8, exact<36>("      MT3 / MT4 (Hndprt,Trprtble)   ")),
    body(9, spaces(36)),
    body(10, exact<36>("      MT5     (Handportables)       ")),
    body(11, spaces(36)),
    prefill(spaces(35), light_grey, LineEnd::no),
    continued(spaces(1), white_shadow, LineEnd::yes),
    badge(8, exact<3>(" M "), title_bar),
    badge(10, exact<3>(" T "), title_bar),
};

// Each body text follows the row's edge mark, so it is one character short of W.
constexpr std::array nec_pieces = {
    body(4, spaces(32)),
    body(5, exact<32>("  Select the type of phone      ")),
    body(6, exact<32>("  you have connected from       ")),
    body(7, exact<32>("  the list below:               ")),
    body(8, spaces(32)),
    body(9, exact<32>("       9a   (Handportables)     ")),
    body(10, spaces(32)),
    body(11, exact<32>("       11a  (Carphones)         ")),
    body(12, spaces(32)),
    body(13, exact<32>("       P3/P300 (Handprtbles)    ")),
    body(14, spaces(32)),
    body(15, exact<32>("       P4    (handportables)    ")),
    body(16, spaces(32)),
    prefill(spaces(33), title_bar, LineEnd::yes),
    badge(9, exact<3>(" N "), title_bar),
    badge(11, exact<3>(" E "), title_bar),
    badge(13, exact<3>(" P "), title_bar),
    badge(15, exact<3>(" F "), title_bar),
};

// The close mark stands on the title bar's second-to-last cell, Nokia-Mobira's on its last.
// Technophone's bottom loop stops one cell short and its right loop takes the corner.
constexpr std::array<ModelMenu, 6> model_menus = {{
    {.make = Manufacturer::Panasonic,
     .corner_code = exact<11>("Tacs P 0000"),
     .pause_first_seconds = 1,
     .width = 35,
     .title_color = title_bar,
     .close_mark_column = 46,
     .last_body_row = 14,
     .edge_marks = EdgeMarks::none,
     .badge_column = 14,
     .title = exact<35>(" PANASONIC                         "),
     .pieces = panasonic_pieces,
     .bottom_loop_length = 35,
     .right_loop_length = 11},
    {.make = Manufacturer::Motorola,
     .corner_code = exact<11>("Tacs M 0000"),
     .pause_first_seconds = 0,
     .width = 30,
     .title_color = title_bar,
     .close_mark_column = 41,
     .last_body_row = 14,
     .edge_marks = EdgeMarks::none,
     .badge_column = 14,
     .title = exact<30>(" MOTOROLA                     "),
     .pieces = motorola_pieces,
     .bottom_loop_length = 30,
     .right_loop_length = 11},
    {.make = Manufacturer::NokiaMobira,
     .corner_code = exact<11>("Tacs N 0000"),
     .pause_first_seconds = 0,
     .width = 29,
     .title_color = title_bar,
     .close_mark_column = 41,
     .last_body_row = 10,
     .edge_marks = EdgeMarks::none,
     .badge_column = 15,
     .title = exact<29>(" NOKIA MOBIRA                "),
     .pieces = nokia_mobira_pieces,
     .bottom_loop_length = 29,
     .right_loop_length = 7},
    {.make = Manufacturer::Technophone,
     .corner_code = exact<11>("Tacs T 0000"),
     .pause_first_seconds = 0,
     .width = 29,
     .title_color = title_bar,
     .close_mark_column = 40,
     .last_body_row = 12,
     .edge_marks = EdgeMarks::none,
     .badge_column = 14,
     .title = exact<29>(" TECHNOPHONE                 "),
     .pieces = technophone_pieces,
     .bottom_loop_length = 28,
     .right_loop_length = 10},
    {.make = Manufacturer::Mitsubishi,
     .corner_code = exact<11>("Tacs I 0000"),
     .pause_first_seconds = 0,
     .width = 36,
     .title_color = title_bar,
     .close_mark_column = 47,
     .last_body_row = 11,
     .edge_marks = EdgeMarks::none,
     .badge_column = 15,
     .title = exact<36>(" MITSUBISHI                         "),
     .pieces = mitsubishi_pieces,
     .bottom_loop_length = 35,
     .right_loop_length = 9},
    {.make = Manufacturer::Nec,
     .corner_code = exact<11>("Tacs E 0000"),
     .pause_first_seconds = 0,
     .width = 33,
     .title_color = light_grey,
     .close_mark_column = 44,
     .last_body_row = 16,
     .edge_marks = EdgeMarks::each_body_row,
     .badge_column = 15,
     .title = exact<33>(" NEC                             "),
     .pieces = nec_pieces,
     .bottom_loop_length = 33,
     .right_loop_length = 13},
}};

// A menu's body texts fill its width, every body row from 4 to B is drawn once, and the two
// shadow loops together cover the bottom and right shadow exactly once.
constexpr bool is_well_formed(const ModelMenu& menu) {
  const auto body_text_length = static_cast<std::size_t>(
      menu.edge_marks == EdgeMarks::each_body_row ? menu.width - 1 : menu.width);
  std::array<int, screen_rows + 1> times_drawn{};
  for (const MenuPiece& piece : menu.pieces) {
    if (piece.kind == MenuPiece::Kind::body_row) {
      if (piece.text.size() != body_text_length || piece.row < 4 ||
          piece.row > menu.last_body_row) {
        return false;
      }
      ++times_drawn[static_cast<std::size_t>(piece.row)];
    }
  }
  for (int row = 4; row <= menu.last_body_row; ++row) {
    if (times_drawn[static_cast<std::size_t>(row)] != 1) {
      return false;
    }
  }
  const int shadow_cells = menu.width + (menu.last_body_row - 3);
  return menu.title.size() == static_cast<std::size_t>(menu.width) &&
         menu.bottom_loop_length + menu.right_loop_length == shadow_cells;
}

// A badge covers only spaces of its row's text.
constexpr bool badges_cover_gaps(const ModelMenu& menu) {
  const int text_column = menu.edge_marks == EdgeMarks::each_body_row ? 14 : 13;
  for (const MenuPiece& badge_piece : menu.pieces) {
    if (badge_piece.kind != MenuPiece::Kind::badge) {
      continue;
    }
    for (const MenuPiece& row_piece : menu.pieces) {
      if (row_piece.kind != MenuPiece::Kind::body_row || row_piece.row != badge_piece.row) {
        continue;
      }
      const auto offset = static_cast<std::size_t>(menu.badge_column - text_column);
      if (row_piece.text.substr(offset, badge_piece.text.size()).find_first_not_of(' ') !=
          std::string_view::npos) {
        return false;
      }
    }
  }
  return true;
}

static_assert(std::ranges::all_of(model_menus, is_well_formed));
static_assert(std::ranges::all_of(model_menus, badges_cover_gaps));

// The table runs in the order of the makes, so a make is its own index.
constexpr bool in_make_order() {
  for (std::size_t index = 0; index < model_menus.size(); ++index) {
    if (model_menus[index].make != static_cast<Manufacturer>(index)) {
      return false;
    }
  }
  return true;
}
static_assert(in_make_order());

const ModelMenu& menu_of(Manufacturer make) { return model_menus[static_cast<std::size_t>(make)]; }

void draw_body_row(Console& console, const ModelMenu& menu, const MenuPiece& piece) {
  if (menu.edge_marks == EdgeMarks::each_body_row) {
    step(console, piece.row, 13, panel_body, Glyph::edge_mark, LineEnd::no);
    step_on(console, panel_body, piece.text, LineEnd::no);
    step_on(console, white_shadow, spaces(1), LineEnd::yes);
  } else {
    body_row(console, piece.row, 13, piece.text);
  }
}

void draw_piece(Console& console, const ModelMenu& menu, const MenuPiece& piece) {
  switch (piece.kind) {
    case MenuPiece::Kind::body_row:
      draw_body_row(console, menu, piece);
      break;
    case MenuPiece::Kind::bottom_prefill:
      step(console, menu.last_body_row + 1, 14, piece.color, piece.text, piece.line_end);
      break;
    case MenuPiece::Kind::continued:
      step_on(console, piece.color, piece.text, piece.line_end);
      break;
    case MenuPiece::Kind::badge:
      step(console, piece.row, menu.badge_column, piece.color, piece.text, piece.line_end);
      break;
  }
}

}  // namespace

// The title-corner code stays in the title bar after the menu is gone: it names the make chosen
// last. The shadow cells are laid down as spaces first; the two loops then cover them in white.
void show_model_menu(Console& console, Manufacturer make) {
  const ModelMenu& menu = menu_of(make);
  if (menu.pause_first_seconds > 0) {
    console.sleep_seconds(menu.pause_first_seconds);
  }
  step(console, 1, 70, title_bar, menu.corner_code, LineEnd::yes);
  step(console, 3, 13, menu.title_color, menu.title, LineEnd::yes);
  step(console, 3, menu.close_mark_column, menu.title_color, Glyph::close_mark, LineEnd::yes);
  for (const MenuPiece& piece : menu.pieces) {
    draw_piece(console, menu, piece);
  }
  glyph_run_across(console, menu.last_body_row + 1, 14, 13 + menu.bottom_loop_length, white_shadow,
                   Glyph::solid_block, LineEnd::no);
  glyph_run_down(console, 4, 3 + menu.right_loop_length, 13 + menu.width, white_shadow,
                 Glyph::solid_block, LineEnd::no);
}

}  // namespace zorvane

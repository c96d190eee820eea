/*
 * Puts text into a grid of cells at a print position that also decides when rows wrap. Writing
 * ends full rows through line_end, which scrolls the region once its bottom is reached.
 */
#include "text_screen.hpp"

#include <algorithm>

namespace zorvane {

void TextScreen::reset_view() {
  region_top_ = 1;
  region_bottom_ = screen_rows;
  position_ = {1, 1};
}

void TextScreen::clear_screen() {
  const Cell blank{' ', attribute_};
  for (int row = region_top_; row <= region_bottom_; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      cells_.at(row, column) = blank;
    }
  }
  // The bottom row is blanked even when the region stops above it, as the initial one does at row
  // 24.
  for (int column = 1; column <= screen_columns; ++column) {
    cells_.at(screen_rows, column) = blank;
  }
  position_ = {region_top_, 1};
}

// The program never passes a place off the screen; anything else is pulled onto it.
void TextScreen::locate(int row, int column) {
  position_ = {std::clamp(row, 1, screen_rows), std::clamp(column, 1, screen_columns)};
}

void TextScreen::set_color(int foreground, int background) {
  attribute_ = attribute_from_colors(foreground, background);
}

void TextScreen::write(std::string_view text, Coloring coloring) {
  // At column 71 ten cells are left: ten characters fit and leave the position at 81, while eleven
  // start on the next row.
  const auto cells_left = static_cast<std::size_t>(pending_column - position_.column);
  if (!text.empty() && position_.column > 1 && text.size() > cells_left) {
    line_end();
  }
  for (const char code : text) {
    if (position_.column == pending_column) {
      line_end();
    }
    Cell& cell = cells_.at(position_.row, position_.column);
    cell.glyph = static_cast<std::uint8_t>(code);
    if (coloring == Coloring::current_attribute) {
      cell.attribute = attribute_;
    }
    ++position_.column;
  }
}

void TextScreen::line_end() {
  position_.column = 1;
  // locate can put the position on row 25, below the region; ending that row scrolls the region
  // and lands on its bottom row.
  if (position_.row == region_bottom_ || position_.row == screen_rows) {
    scroll_region_up();
    position_.row = region_bottom_;
  } else {
    ++position_.row;
  }
}

void TextScreen::scroll_region_up() {
  // Going top down reads each row before it is overwritten.
  for (int row = region_top_; row < region_bottom_; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      cells_.at(row, column) = cells_.at(row + 1, column);
    }
  }
  const Cell blank{' ', attribute_};
  for (int column = 1; column <= screen_columns; ++column) {
    cells_.at(region_bottom_, column) = blank;
  }
}

}  // namespace zorvane

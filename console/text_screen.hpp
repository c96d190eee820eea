#pragma once

#include <cstdint>
#include <string_view>

#include "cells.hpp"

namespace zorvane {

// Where the next character goes. Column 81 is the pending column: the row is full and the next
// character written moves to the next row first.
struct PrintPosition {
  int row = 1;
  int column = 1;

  friend constexpr bool operator==(PrintPosition, PrintPosition) = default;
};

inline constexpr int pending_column = screen_columns + 1;

// The screen half of the console: the cells, the print position, the current colour and the
// scrolling region, with the old text-mode rules for fitting, wrapping and scrolling.
class TextScreen {
 public:
  enum class Coloring : std::uint8_t {
    current_attribute,  // ordinary writes
    keep_cell_colours,  // writes that change only the glyphs (the break message)
  };

  void reset_view();
  void clear_screen();
  void locate(int row, int column);
  void set_color(int foreground, int background);
  void write(std::string_view text, Coloring coloring = Coloring::current_attribute);
  void line_end();

  [[nodiscard]] const Cells& cells() const { return cells_; }
  [[nodiscard]] PrintPosition print_position() const { return position_; }
  [[nodiscard]] std::uint8_t current_attribute() const { return attribute_; }

 private:
  void scroll_region_up();

  Cells cells_;
  PrintPosition position_;
  std::uint8_t attribute_ = attribute_from_colors(7, 0);
  int region_top_ = 1;
  int region_bottom_ = screen_rows - 1;
};

}  // namespace zorvane

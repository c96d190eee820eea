#pragma once

#include "../cells.hpp"

namespace zorvane::terminal {

// The terminal's size in character cells, as the session reads it and the writer draws for it.
struct TerminalSize {
  int rows = screen_rows;
  int columns = screen_columns;

  [[nodiscard]] constexpr bool holds_screen() const {
    return rows >= screen_rows && columns >= screen_columns;
  }
  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

}  // namespace zorvane::terminal

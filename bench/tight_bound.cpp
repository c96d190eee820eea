#include "tight_bound.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "console/terminal/glyph_bytes.hpp"
#include "console/terminal/picture_writer.hpp"

namespace zorvane::bench {

namespace {

using terminal::is_blank_glyph;
using terminal::look_alike;

// Low enough that adding the bytes of a few sequences cannot wrap round to a small cost and win a
// minimum.
constexpr std::size_t unreachable = std::numeric_limits<std::size_t>::max() / 4;

// Holds up to 99; a three-digit row, column or count would come out a byte short.
std::size_t digits(int value) { return value >= 10 ? 2 : 1; }

// ESC [ n final, with n left out when it is 1.
std::size_t counted_sequence_bytes(int count) { return count == 1 ? 3 : 3 + digits(count); }

std::size_t cursor_position_bytes(int row, int column) {
  if (row == 1 && column == 1) {
    return 3;
  }
  return 3 + digits(row) + (column == 1 ? 0 : 1 + digits(column));
}

// The cheapest of three routes. From column 60 to 3, CHA takes 4 bytes, CR and two cells written
// again take 3, and CUB over 57 columns takes 5, so the answer is 3.
std::size_t horizontal_move_bytes(int from, int to) {
  if (from == to) {
    return 0;
  }
  const std::size_t absolute = counted_sequence_bytes(to);  // CHA
  const std::size_t from_start =
      1 + (to == 1 ? 0 : std::min<std::size_t>(to - 1, counted_sequence_bytes(to - 1)));  // CR
  const int distance = to > from ? to - from : from - to;
  // Forward: CUF or the cells written again, one byte each at the least; back: CUB or BS.
  const std::size_t relative =
      std::min<std::size_t>(static_cast<std::size_t>(distance), counted_sequence_bytes(distance));
  return std::min({absolute, from_start, relative});
}

// Prices rows and columns apart, with LF, CUD and VPA taken to keep the column. From row 3, column
// 40 to row 5, column 1, CUP takes 4 bytes, but two LFs and a CR take 3.
std::size_t move_bytes(int from_row, int from_column, int to_row, int to_column) {
  if (from_row == to_row) {
    return horizontal_move_bytes(from_column, to_column);
  }
  const int rows_down = to_row - from_row;
  const std::size_t vertical =
      rows_down > 0 ? std::min<std::size_t>({static_cast<std::size_t>(rows_down),  // LF
                                             counted_sequence_bytes(rows_down),    // CUD
                                             counted_sequence_bytes(to_row)})      // VPA
                    : counted_sequence_bytes(to_row);
  return std::min(cursor_position_bytes(to_row, to_column),
                  vertical + horizontal_move_bytes(from_column, to_column));
}

struct RowCells {
  std::array<Cell, screen_columns + 1> wanted{};
  std::array<bool, screen_columns + 2> changed{};
};

// The cheapest way through one row's changes, from each column the cursor may enter at, to each
// column it may leave at: cells written (a glyph, or a glyph and a REP), skipped with CUF, or
// erased with ECH or EL and then skipped.
std::array<std::size_t, screen_columns + 1> row_costs(
    const RowCells& row, const std::array<std::size_t, screen_columns + 1>& entry) {
  int last_change = 0;
  for (int column = 1; column <= screen_columns; ++column) {
    if (row.changed[static_cast<std::size_t>(column)]) {
      last_change = column;
    }
  }
  std::array<std::size_t, screen_columns + 2> at{};
  at.fill(unreachable);
  std::array<std::size_t, screen_columns + 1> leave{};
  leave.fill(unreachable);
  for (int column = 1; column <= screen_columns; ++column) {
    at[static_cast<std::size_t>(column)] = entry[static_cast<std::size_t>(column)];
  }
  for (int x = 1; x <= screen_columns; ++x) {
    const std::size_t here = at[static_cast<std::size_t>(x)];
    if (here >= unreachable) {
      continue;
    }
    if (x > last_change) {
      leave[static_cast<std::size_t>(x)] = std::min(leave[static_cast<std::size_t>(x)], here);
    }
    const Cell cell = row.wanted[static_cast<std::size_t>(x)];
    const std::size_t written = here + terminal::utf8_of_glyph(cell.glyph).length;
    // The glyph, then REP over the cells up to `last` that look the same: REP repeats the glyph
    // last written, and only straight after it is that known to be the glyph and colours wanted.
    for (int last = x; last <= screen_columns; ++last) {
      if (last > x && !look_alike(row.wanted[static_cast<std::size_t>(last)], cell)) {
        break;
      }
      const std::size_t cost = written + (last == x ? 0 : counted_sequence_bytes(last - x));
      if (last == screen_columns) {
        leave[screen_columns] = std::min(leave[screen_columns], cost);
      } else {
        at[static_cast<std::size_t>(last + 1)] =
            std::min(at[static_cast<std::size_t>(last + 1)], cost);
      }
    }
    for (int y = x + 1; y <= screen_columns && !row.changed[static_cast<std::size_t>(y - 1)]; ++y) {
      at[static_cast<std::size_t>(y)] =
          std::min(at[static_cast<std::size_t>(y)], here + counted_sequence_bytes(y - x));
    }
    if (!is_blank_glyph(cell.glyph)) {
      continue;
    }
    for (int end = x + 1; end <= screen_columns + 1; ++end) {
      const Cell last = row.wanted[static_cast<std::size_t>(end - 1)];
      if (!is_blank_glyph(last.glyph) ||
          background_of(last.attribute) != background_of(cell.attribute)) {
        break;
      }
      // To the row's end, EL (ESC [ K) does for any count.
      const std::size_t erased =
          here + (end > screen_columns ? std::size_t{3} : counted_sequence_bytes(end - x));
      if (end > last_change) {
        leave[static_cast<std::size_t>(x)] = std::min(leave[static_cast<std::size_t>(x)], erased);
      } else {
        at[static_cast<std::size_t>(end)] =
            std::min(at[static_cast<std::size_t>(end)], erased + counted_sequence_bytes(end - x));
      }
    }
  }
  return leave;
}

std::size_t shortest_color_change_bytes(terminal::ColorMode mode) {
  switch (mode) {
    case terminal::ColorMode::ansi16:
      return 5;  // ESC [ 3 4 m
    case terminal::ColorMode::indexed256:
      return 10;  // ESC [ 4 8 ; 5 ; 1 6 m
    case terminal::ColorMode::direct_rgb:
      return 13;  // ESC [ 4 8 ; 2 ; 0 ; 0 ; 0 m
  }
  return 5;
}

// The fewest times the colours must change along the changed cells in reading order: a blank
// asks only for its background, a glyph with ink for both.
std::size_t color_changes(const Cells& before, const Cells& after) {
  std::optional<int> foreground;
  std::optional<int> background;
  std::size_t changes = 0;
  bool first = true;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell was = displayed_cell(before.at(row, column), BlinkPhase::shown);
      const Cell cell = displayed_cell(after.at(row, column), BlinkPhase::shown);
      if (look_alike(was, cell)) {
        continue;
      }
      const int wanted_background = background_of(cell.attribute);
      const std::optional<int> wanted_foreground =
          is_blank_glyph(cell.glyph) ? std::nullopt
                                     : std::optional<int>(foreground_of(cell.attribute));
      const bool fits =
          background.value_or(wanted_background) == wanted_background &&
          (!wanted_foreground || foreground.value_or(*wanted_foreground) == *wanted_foreground);
      // An empty optional is a colour not yet pinned down and fits anything. One SGR may set both
      // colours, so a mismatch in either counts once and frees both; when a blank made the change,
      // the next glyph with ink on its background picks its foreground at no cost.
      if (!fits) {
        changes += first ? 0 : 1;
        foreground.reset();
        background.reset();
      }
      first = false;
      background = wanted_background;
      if (wanted_foreground) {
        foreground = wanted_foreground;
      }
    }
  }
  return changes;
}

}  // namespace

std::size_t tight_bound_bytes(const Cells& before, const Cells& after, terminal::ColorMode mode) {
  // Costs by exit column of the latest row with a change; still empty at the end if the pictures
  // look alike, which gives 0.
  std::optional<std::array<std::size_t, screen_columns + 1>> left_row;
  int left_row_number = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    RowCells cells;
    bool any = false;
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell was = displayed_cell(before.at(row, column), BlinkPhase::shown);
      const Cell cell = displayed_cell(after.at(row, column), BlinkPhase::shown);
      cells.wanted[static_cast<std::size_t>(column)] = cell;
      cells.changed[static_cast<std::size_t>(column)] = !look_alike(was, cell);
      any = any || cells.changed[static_cast<std::size_t>(column)];
    }
    if (!any) {
      continue;
    }
    std::array<std::size_t, screen_columns + 1> entry{};
    entry.fill(unreachable);
    const int first_change = static_cast<int>(
        std::find(cells.changed.begin() + 1, cells.changed.end(), true) - cells.changed.begin());
    // A cursor set down beyond the first change would have passed it by. Columns before it count
    // too: where the row is blank from column 1, an erase begun there after a CR can save the move
    // to the change.
    for (int column = 1; column <= first_change; ++column) {
      if (!left_row) {
        entry[static_cast<std::size_t>(column)] = 0;
        continue;
      }
      for (int from = 1; from <= screen_columns; ++from) {
        const std::size_t cost = (*left_row)[static_cast<std::size_t>(from)];
        if (cost < unreachable) {
          entry[static_cast<std::size_t>(column)] =
              std::min(entry[static_cast<std::size_t>(column)],
                       cost + move_bytes(left_row_number, from, row, column));
        }
      }
    }
    left_row = row_costs(cells, entry);
    left_row_number = row;
  }
  if (!left_row) {
    return 0;
  }
  const std::size_t moves_and_glyphs = *std::min_element(left_row->begin() + 1, left_row->end());
  // Moves and colours are each brought to their own minimum, so the sum cannot exceed what a
  // writer pays that has to meet both at once.
  return moves_and_glyphs + color_changes(before, after) * shortest_color_change_bytes(mode);
}

}  // namespace zorvane::bench

namespace zorvane::bench {

std::size_t changed_text_bytes(const Cells& before, const Cells& after) {
  std::size_t bytes = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    int blanks = 0;
    const auto end_blank_run = [&] {
      if (blanks > 0) {
        bytes +=
            std::min<std::size_t>(static_cast<std::size_t>(blanks), counted_sequence_bytes(blanks));
      }
      blanks = 0;
    };
    // A run of one glyph with ink in one colour: the glyph, and the rest as the fewer of their
    // bytes and a REP.
    std::size_t glyph_bytes = 0;
    int glyphs = 0;
    Cell run_cell{};
    const auto end_glyph_run = [&] {
      if (glyphs > 0) {
        bytes += glyph_bytes;
      }
      if (glyphs > 1) {
        bytes += std::min(glyph_bytes * static_cast<std::size_t>(glyphs - 1),
                          counted_sequence_bytes(glyphs - 1));
      }
      glyphs = 0;
    };
    std::optional<int> run_background;
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell was = displayed_cell(before.at(row, column), BlinkPhase::shown);
      const Cell cell = displayed_cell(after.at(row, column), BlinkPhase::shown);
      const bool blank = is_blank_glyph(cell.glyph);
      const bool run_goes_on =
          blank && run_background.has_value() && *run_background == background_of(cell.attribute);
      if (look_alike(was, cell) || !run_goes_on) {
        end_blank_run();
        run_background.reset();
      }
      if (look_alike(was, cell) || blank || !look_alike(cell, run_cell)) {
        end_glyph_run();
      }
      if (look_alike(was, cell)) {
        continue;
      }
      if (blank) {
        ++blanks;
        run_background = background_of(cell.attribute);
      } else {
        run_cell = cell;
        glyph_bytes = terminal::utf8_of_glyph(cell.glyph).length;
        ++glyphs;
      }
    }
    end_blank_run();
    end_glyph_run();
  }
  return bytes;
}

}  // namespace zorvane::bench

#include "picture_writer.hpp"

#include <algorithm>
#include <cstring>

#include "control_sequences.hpp"
#include "glyph_bytes.hpp"

namespace zorvane::terminal {

namespace {

constexpr std::uint8_t unknown_attribute = attribute_bits::blink;

}  // namespace

void PictureWriter::write_frame(const Cells& cells, BlinkPhase phase, std::string& out) {
  const std::size_t start = out.size();
  out += sequence::begin_synchronized_update;
  write_cells(cells, phase, out);
  const std::size_t update_bytes = out.size() - start - sequence::begin_synchronized_update.size();
  if (update_bytes <= longest_unbracketed_update) {
    out.erase(start, sequence::begin_synchronized_update.size());
    return;
  }
  out += sequence::end_synchronized_update;
}

// Autowrap goes back on here, on the way out; the rest of the run keeps it off.
void PictureWriter::write_final_frame(const Cells& cells, CursorPlace cursor, std::string& out) {
  out += sequence::begin_synchronized_update;
  write_cells(cells, BlinkPhase::shown, out);
  out += sequence::reset_rendition;
  sequence::append_cursor_position(out, std::clamp(cursor.row, 1, screen_rows),
                                   std::clamp(cursor.column, 1, screen_columns));
  forget_pen_and_cursor();
  out += sequence::autowrap_on;
  out += sequence::show_cursor;
  out += sequence::end_synchronized_update;
}

void PictureWriter::write_too_small_notice(TerminalSize size, std::string& out) {
  out += sequence::begin_synchronized_update;
  out += sequence::reset_rendition;
  out += sequence::erase_display;
  out += sequence::hide_cursor;
  if (size.rows > 0 && size.columns > 0) {
    const std::string_view notice =
        too_small_notice.substr(0, static_cast<std::size_t>(size.columns));
    const int column = (size.columns - static_cast<int>(notice.size())) / 2 + 1;
    sequence::append_cursor_position(out, (size.rows + 1) / 2, column);
    out += notice;
  }
  out += sequence::end_synchronized_update;
  screen_known_ = false;
}

// A cleared screen is drawn in full, with autowrap turned off and the scrolling region made the
// whole screen again in case something else has changed them (a shell during a stop): writing
// column 80 of row 25 must never scroll, nor a line feed above row 25.
void PictureWriter::write_cells(const Cells& cells, BlinkPhase phase, std::string& out) {
  const Coverage coverage = screen_known_ ? Coverage::changed_cells : Coverage::every_cell;
  if (coverage == Coverage::every_cell) {
    out += sequence::reset_rendition;
    out += sequence::reset_scrolling_region;
    out += sequence::erase_display;
    out += sequence::hide_cursor;
    out += sequence::autowrap_off;
    forget_pen_and_cursor();
    shown_.all().fill(Cell{0, unknown_attribute});
  }
  for (int row = 1; row <= screen_rows; ++row) {
    write_row(cells, phase, row, coverage, out);
  }
  screen_known_ = true;
}

void PictureWriter::forget_pen_and_cursor() {
  pen_foreground_.reset();
  pen_background_.reset();
  pen_intensity_ = Intensity::normal;
  cursor_column_.reset();
}

// What the terminal shows never holds the blink flag, so a cell equal to its shown cell shows
// just that in either phase: most of a picture is passed over without looking at its phase.
void PictureWriter::write_row(const Cells& cells, BlinkPhase phase, int row, Coverage coverage,
                              std::string& out) {
  if (coverage == Coverage::changed_cells && row_as_shown(cells, row)) {
    return;
  }
  for (int column = 1; column <= screen_columns; ++column) {
    const Cell cell = cells.at(row, column);
    Cell& shown = shown_.at(row, column);
    if (coverage == Coverage::changed_cells && cell == shown) {
      continue;
    }
    const Cell wanted = displayed_cell(cell, phase);
    if (coverage == Coverage::changed_cells && look_alike(shown, wanted)) {
      continue;
    }
    move_to(row, column, out);
    const int blanks = blank_run(cells, phase, row, column, coverage);
    if (blanks >= shortest_erased_run &&
        !(repeat_ == GlyphRepeat::rep && change_after_alike(cells, phase, row, column, coverage))) {
      erase_run(wanted, row, column, blanks, out);
      column += blanks - 1;
      continue;
    }
    put(wanted, out);
    shown = wanted;
    if (repeat_ == GlyphRepeat::rep) {
      column += repeat_run(cells, phase, row, column, coverage, out);
    }
  }
}

bool PictureWriter::row_as_shown(const Cells& cells, int row) const {
  static_assert(sizeof(Cell) == 2, "a row of cells compares as its bytes");
  return std::memcmp(&cells.at(row, 1), &shown_.at(row, 1), sizeof(Cell) * screen_columns) == 0;
}

// The cells from this one on that show blank in its background, up to the last of them that
// needs writing; none where the terminal erases in its default colours.
int PictureWriter::blank_run(const Cells& cells, BlinkPhase phase, int row, int column,
                             Coverage coverage) {
  const Cell first = displayed_cell(cells.at(row, column), phase);
  if (erase_ == EraseColor::default_background || !is_blank_glyph(first.glyph)) {
    return 0;
  }
  // Unchanged blanks after the last changed one are only worth covering up to the length of a
  // run worth erasing; the scan stops there, so no cell is looked at more than a few times.
  int run = 0;
  for (int next = column; next <= screen_columns && next - column - run < shortest_erased_run;
       ++next) {
    const Cell wanted = displayed_cell(cells.at(row, next), phase);
    if (!is_blank_glyph(wanted.glyph) ||
        background_of(wanted.attribute) != background_of(first.attribute)) {
      break;
    }
    if (coverage == Coverage::every_cell || !look_alike(shown_.at(row, next), wanted)) {
      run = next - column + 1;
    }
  }
  return run;
}

// Whether the cell is on the row and differs from what the terminal shows.
bool PictureWriter::needs_writing(const Cells& cells, BlinkPhase phase, int row, int column,
                                  Coverage coverage) const {
  if (column > screen_columns) {
    return false;
  }
  return coverage == Coverage::every_cell ||
         !look_alike(shown_.at(row, column), displayed_cell(cells.at(row, column), phase));
}

// Whether the first cell after those from `column` on that look like it needs writing. Where it
// does, a blank and a REP that leaves the cursor there cost fewer bytes than an erase and the move
// over what it erased.
bool PictureWriter::change_after_alike(const Cells& cells, BlinkPhase phase, int row, int column,
                                       Coverage coverage) const {
  const Cell first = displayed_cell(cells.at(row, column), phase);
  int next = column + 1;
  while (next <= screen_columns && look_alike(displayed_cell(cells.at(row, next), phase), first)) {
    ++next;
  }
  return needs_writing(cells, phase, row, next, coverage);
}

// Long runs of blanks cost a few bytes as one erase in the background colour; the cursor stays.
// Never EL, even where the run reaches column 80: on a terminal wider than the screen it would
// paint the cells beyond it in the run's background.
void PictureWriter::erase_run(Cell blank, int row, int column, int count, std::string& out) {
  const Cell erased{' ', blank.attribute};
  select_colors(erased, out);
  sequence::append_erase_characters(out, count);
  for (int k = 0; k < count; ++k) {
    shown_.at(row, column + k) = erased;
  }
}

// Right after a glyph is written, the cells after it that look the same, up to the last of them
// that needs writing, as one REP, where that is shorter than writing them (or moving over the
// unchanged ones). Autowrap is off, so a REP that ends in column 80 stays on the row like a glyph
// written there. Returns the cells it covers.
int PictureWriter::repeat_run(const Cells& cells, BlinkPhase phase, int row, int column,
                              Coverage coverage, std::string& out) {
  if (column == screen_columns) {
    return 0;
  }
  const Cell written = shown_.at(row, column);
  int last = column;
  int alike = column;
  bool change_follows = false;
  for (int next = column + 1; next <= screen_columns; ++next) {
    const Cell wanted = displayed_cell(cells.at(row, next), phase);
    const bool changed =
        coverage == Coverage::every_cell || !look_alike(shown_.at(row, next), wanted);
    if (!look_alike(written, wanted)) {
      change_follows = changed;
      break;
    }
    alike = next;
    if (changed) {
      last = next;
    }
  }
  // Over the unchanged cells that look the same too, where the cell after them needs writing:
  // the REP then leaves the cursor there, instead of a move over them.
  if (change_follows) {
    last = alike;
  }
  const int count = last - column;
  if (count == 0 ||
      sequence::repeat_bytes(count) >= bytes_without_repeat(written, row, column, last, coverage)) {
    return 0;
  }
  sequence::append_repeat(out, count);
  for (int next = column + 1; next <= last; ++next) {
    shown_.at(row, next) = written;
  }
  if (last < screen_columns) {
    cursor_column_ = last + 1;
  } else {
    cursor_column_.reset();
  }
  return count;
}

// The fewest bytes the cells after `column` up to `last` would take without a REP: the glyph of
// each that needs writing, and each stretch of those that do not (one may end the run, where a
// change follows it) as the fewer of its glyphs and one cursor move.
std::size_t PictureWriter::bytes_without_repeat(Cell written, int row, int column, int last,
                                                Coverage coverage) const {
  const std::size_t glyph_bytes = utf8_of_glyph(written.glyph).length;
  std::size_t bytes = 0;
  int unchanged = 0;
  const auto pass_unchanged = [&] {
    if (unchanged > 0) {
      bytes += std::min(glyph_bytes * static_cast<std::size_t>(unchanged),
                        sequence::counted_bytes(unchanged));
    }
    unchanged = 0;
  };
  for (int next = column + 1; next <= last; ++next) {
    if (coverage == Coverage::changed_cells && look_alike(shown_.at(row, next), written)) {
      ++unchanged;
      continue;
    }
    pass_unchanged();
    bytes += glyph_bytes;
  }
  pass_unchanged();
  return bytes;
}

void PictureWriter::move_to(int row, int column, std::string& out) {
  if (cursor_column_ && cursor_row_ == row) {
    if (*cursor_column_ == column) {
      return;
    }
    if (*cursor_column_ < column && !rewrite_gap(row, column, out)) {
      sequence::append_cursor_forward(out, column - *cursor_column_);
    } else if (*cursor_column_ > column) {
      out += move_across(*cursor_column_, column);
    }
    cursor_column_ = column;
    return;
  }
  std::string move;
  sequence::append_cursor_position(move, row, column);
  if (cursor_column_ && cursor_row_ < row) {
    std::string down = move_down(row, column);
    if (down.size() < move.size()) {
      move.swap(down);
    }
  }
  out += move;
  cursor_row_ = row;
  cursor_column_ = column;
}

// Down to a later row from a known place: line feeds (with output processing off, a line feed
// only moves down, and the scrolling region is the whole screen, so it never scrolls here) or
// CUD, then across. Often shorter than a CUP, as from the end of one row of a panel to the start
// of the next.
std::string PictureWriter::move_down(int row, int column) const {
  std::string move;
  const int rows_down = row - cursor_row_;
  if (rows_down <= 3) {
    move.append(static_cast<std::size_t>(rows_down), '\n');
  } else {
    sequence::append_cursor_down(move, rows_down);
  }
  move += move_across(*cursor_column_, column);
  return move;
}

// Along the row: back with backspaces or CUB, or to the row's start with a carriage return and
// on from there, or forward with CUF.
std::string PictureWriter::move_across(int from, int to) {
  std::string across;
  if (to < from) {
    if (from - to <= 3) {
      across.append(static_cast<std::size_t>(from - to), '\b');
    } else {
      sequence::append_cursor_backward(across, from - to);
    }
  } else if (to > from) {
    sequence::append_cursor_forward(across, to - from);
  }
  std::string from_start = "\r";
  if (to > 1) {
    sequence::append_cursor_forward(from_start, to - 1);
  }
  return from_start.size() < across.size() ? from_start : across;
}

// Writing a few unchanged cells again costs fewer bytes than a cursor move when they need no
// change of colour.
bool PictureWriter::rewrite_gap(int row, int column, std::string& out) {
  const int from = *cursor_column_;
  const int gap = column - from;
  if (gap > longest_rewritten_gap) {
    return false;
  }
  std::size_t bytes = 0;
  for (int gap_column = from; gap_column < column; ++gap_column) {
    const Cell cell = shown_.at(row, gap_column);
    if (cell.attribute == unknown_attribute || !pen_fits(cell)) {
      return false;
    }
    bytes += utf8_of_glyph(cell.glyph).length;
  }
  const std::size_t move_bytes = gap == 1 ? 3 : (gap < 10 ? 4 : 5);
  if (bytes > move_bytes) {
    return false;
  }
  for (int gap_column = from; gap_column < column; ++gap_column) {
    out += utf8_of_glyph(shown_.at(row, gap_column).glyph).view();
  }
  return true;
}

void PictureWriter::put(Cell cell, std::string& out) {
  select_colors(cell, out);
  out += utf8_of_glyph(cell.glyph).view();
  if (*cursor_column_ < screen_columns) {
    cursor_column_ = *cursor_column_ + 1;
  } else {
    cursor_column_.reset();
  }
}

bool PictureWriter::pen_fits(Cell cell) const {
  const bool foreground_fits =
      is_blank_glyph(cell.glyph) || pen_foreground_ == foreground_of(cell.attribute);
  return foreground_fits && pen_background_ == background_of(cell.attribute);
}

void PictureWriter::select_colors(Cell cell, std::string& out) {
  const int foreground = foreground_of(cell.attribute);
  const int background = background_of(cell.attribute);
  const bool change_foreground = !is_blank_glyph(cell.glyph) && pen_foreground_ != foreground;
  const bool change_background = pen_background_ != background;
  if (!change_foreground && !change_background) {
    return;
  }
  out += "\x1b[";
  if (change_foreground) {
    select_intensity(foreground, out);
    append_color(foreground, ColorLayer::foreground, out);
    pen_foreground_ = foreground;
  }
  if (change_background) {
    if (change_foreground) {
      out += ';';
    }
    append_color(background, ColorLayer::background, out);
    pen_background_ = background;
  }
  out += 'm';
}

// SGR 1 before a bright foreground and SGR 22 before a normal one, where bold is what makes a
// foreground bright and it is not already as wanted.
void PictureWriter::select_intensity(int foreground, std::string& out) {
  if (mode_ != ColorMode::ansi16 || bright_ != BrightForeground::bold) {
    return;
  }
  const Intensity wanted = ansi_color_of(foreground) >= 8 ? Intensity::bold : Intensity::normal;
  if (wanted == pen_intensity_) {
    return;
  }
  out += wanted == Intensity::bold ? "1;" : "22;";
  pen_intensity_ = wanted;
}

// SGR 30-37 and 90-97 (or 30-37 alone, bold making them bright) or 40-47 in 16 colours; 38 or 48
// with ;5;entry or ;2;r;g;b otherwise.
void PictureWriter::append_color(int color, ColorLayer layer, std::string& out) const {
  const bool is_foreground = layer == ColorLayer::foreground;
  switch (mode_) {
    case ColorMode::ansi16: {
      const int ansi = ansi_color_of(color);
      const bool high_number =
          is_foreground && ansi >= 8 && bright_ == BrightForeground::high_numbers;
      const int bright = high_number ? 60 : 0;
      sequence::append_decimal(out, (is_foreground ? 30 : 40) + bright + (ansi & 7));
      return;
    }
    case ColorMode::indexed256:
      out += is_foreground ? "38;5;" : "48;5;";
      sequence::append_decimal(out, palette_entries_of_text_colors()[color]);
      return;
    case ColorMode::direct_rgb: {
      const Rgb rgb = text_palette[static_cast<std::size_t>(color)];
      out += is_foreground ? "38;2;" : "48;2;";
      sequence::append_decimal(out, rgb.red);
      out += ';';
      sequence::append_decimal(out, rgb.green);
      out += ';';
      sequence::append_decimal(out, rgb.blue);
      return;
    }
  }
}

}  // namespace zorvane::terminal

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The control sequences the program sends to the terminal, each under its DEC or ECMA-48
// mnemonic, and the few that carry numbers.
namespace zorvane::terminal::sequence {

// DEC private mode 2026, synchronized output: the terminal holds the picture back until the end
// mark, so no half-drawn picture is ever seen.
inline constexpr std::string_view begin_synchronized_update = "\x1b[?2026h";
inline constexpr std::string_view end_synchronized_update = "\x1b[?2026l";

// DECAWM, autowrap: off for the whole run, so that writing column 80 of row 25 never scrolls.
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view autowrap_on = "\x1b[?7h";

// DECTCEM, text cursor enable.
inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";

// SGR 0, select graphic rendition: back to the terminal's default colours.
inline constexpr std::string_view reset_rendition = "\x1b[0m";

// DECSTBM with no margins: the scrolling region is the whole screen (the cursor goes home).
inline constexpr std::string_view reset_scrolling_region = "\x1b[r";

// ED 2, erase in display: the whole screen, in the default colours after SGR 0.
inline constexpr std::string_view erase_display = "\x1b[2J";

// DA1, primary device attributes: every VT100-like terminal answers CSI ? ... c.
inline constexpr std::string_view query_device_attributes = "\x1b[c";

// The kitty keyboard protocol: query the flags in force (answer CSI ? flags u), push a set of
// flags, and pop it again.
inline constexpr std::string_view query_keyboard_flags = "\x1b[?u";
inline constexpr std::string_view pop_keyboard_flags = "\x1b[<u";
// Disambiguate (1), report event types (2), report all keys as escape codes (8) and report
// the associated text (16), so that a typed character comes with the text of the layout in use.
inline constexpr int keyboard_flags = 1 | 2 | 8 | 16;
inline constexpr std::string_view push_keyboard_flags = "\x1b[>27u";
static_assert(keyboard_flags == 27, "push_keyboard_flags spells the flags out");

inline void append_decimal(std::string& out, int value) {
  char digits[12];
  int count = 0;
  unsigned int rest = value < 0 ? 0U : static_cast<unsigned int>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && count < 12);
  while (count > 0) {
    out += digits[--count];
  }
}

// CUP, cursor position (1-based), in its shortest form.
inline void append_cursor_position(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    append_decimal(out, row);
    if (column != 1) {
      out += ';';
      append_decimal(out, column);
    }
  }
  out += 'H';
}

// A sequence that takes one count, in its shortest form: 1 is the count a terminal assumes when
// none is given.
inline void append_counted(std::string& out, int count, char final_byte) {
  out += "\x1b[";
  if (count != 1) {
    append_decimal(out, count);
  }
  out += final_byte;
}

// The bytes of such a sequence.
constexpr std::size_t counted_bytes(int count) {
  std::size_t digits = 0;
  for (int rest = count; count != 1 && rest > 0; rest /= 10) {
    ++digits;
  }
  return 3 + digits;
}

// REP, repeat: the last graphic character written, count times more, moving the cursor on.
inline void append_repeat(std::string& out, int count) { append_counted(out, count, 'b'); }
constexpr std::size_t repeat_bytes(int count) { return counted_bytes(count); }

// ECH, erase character: blanks cells from the cursor on in the current background, without
// moving the cursor.
inline void append_erase_characters(std::string& out, int count) {
  append_counted(out, count, 'X');
}

// CUB, cursor backward on the same row.
inline void append_cursor_backward(std::string& out, int count) { append_counted(out, count, 'D'); }

// CUD, cursor down in the same column.
inline void append_cursor_down(std::string& out, int count) { append_counted(out, count, 'B'); }

// CUF, cursor forward on the same row.
inline void append_cursor_forward(std::string& out, int count) { append_counted(out, count, 'C'); }

}  // namespace zorvane::terminal::sequence

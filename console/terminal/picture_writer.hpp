#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../blink.hpp"
#include "../cells.hpp"
#include "../platform.hpp"
#include "palette.hpp"
#include "terminal_profile.hpp"
#include "terminal_size.hpp"

// Turns pictures of the 80 x 25 cells into the bytes that make a terminal show them, writing
// only what differs from the picture the terminal already shows.
namespace zorvane::terminal {

inline constexpr std::string_view too_small_notice = "Terminal too small: make it at least 80 x 25";

class PictureWriter {
 public:
  explicit PictureWriter(ColorMode mode, EraseColor erase = EraseColor::current_background,
                         BrightForeground bright = BrightForeground::high_numbers,
                         GlyphRepeat repeat = GlyphRepeat::none)
      : mode_(mode), erase_(erase), bright_(bright), repeat_(repeat) {}
  explicit PictureWriter(const TerminalProfile& profile)
      : PictureWriter(profile.colors, profile.erase, profile.bright, profile.repeat) {}

  // The terminal's screen is no longer known (first picture, resize, return from a stop): the
  // next frame clears it and draws every cell.
  void forget_screen() { screen_known_ = false; }
  [[nodiscard]] bool screen_known() const { return screen_known_; }

  // One frame: the cells that look different from what the terminal shows, each written at its
  // place, bracketed as a synchronized update unless the whole update is short; nothing at all
  // when nothing looks different.
  void write_frame(const Cells& cells, BlinkPhase phase, std::string& out);

  // The last frame: the picture with blinking cells shown, then the cursor shown at its place
  // and the terminal's colours back to its defaults.
  void write_final_frame(const Cells& cells, CursorPlace cursor, std::string& out);

  // A frame with only the notice, centred on a terminal too small for the screen.
  void write_too_small_notice(TerminalSize size, std::string& out);

  // The longest update written without synchronized-output brackets. A terminal that knows the
  // brackets draws from its cells at its own frame times, after it has taken in what one read
  // gave it; an update this short comes in one read (the kernel hands one write of up to about
  // 1.7 kB to the reading side whole, and it fits one TCP segment on any IPv4 path), so the
  // brackets could not keep a half of it from view.
  static constexpr std::size_t longest_unbracketed_update = 512;

 private:
  // The largest stretch of unchanged cells that is written over again rather than skipped.
  static constexpr int longest_rewritten_gap = 6;
  // The shortest run of blank cells erased in one sequence rather than written as spaces.
  static constexpr int shortest_erased_run = 8;

  // Which cells a frame writes: those that look different, or all of them on a cleared screen.
  enum class Coverage : std::uint8_t { changed_cells, every_cell };

  void write_cells(const Cells& cells, BlinkPhase phase, std::string& out);
  void write_row(const Cells& cells, BlinkPhase phase, int row, Coverage coverage,
                 std::string& out);
  [[nodiscard]] bool row_as_shown(const Cells& cells, int row) const;
  int blank_run(const Cells& cells, BlinkPhase phase, int row, int column, Coverage coverage);
  [[nodiscard]] bool needs_writing(const Cells& cells, BlinkPhase phase, int row, int column,
                                   Coverage coverage) const;
  [[nodiscard]] bool change_after_alike(const Cells& cells, BlinkPhase phase, int row, int column,
                                        Coverage coverage) const;
  void erase_run(Cell blank, int row, int column, int count, std::string& out);
  int repeat_run(const Cells& cells, BlinkPhase phase, int row, int column, Coverage coverage,
                 std::string& out);
  [[nodiscard]] std::size_t bytes_without_repeat(Cell written, int row, int column, int last,
                                                 Coverage coverage) const;
  void move_to(int row, int column, std::string& out);
  [[nodiscard]] std::string move_down(int row, int column) const;
  [[nodiscard]] static std::string move_across(int from, int to);
  bool rewrite_gap(int row, int column, std::string& out);
  void put(Cell cell, std::string& out);
  void select_colors(Cell cell, std::string& out);
  [[nodiscard]] bool pen_fits(Cell cell) const;
  enum class ColorLayer : std::uint8_t { foreground, background };
  void select_intensity(int foreground, std::string& out);
  void append_color(int color, ColorLayer layer, std::string& out) const;

  void forget_pen_and_cursor();

  ColorMode mode_;
  EraseColor erase_;
  BrightForeground bright_;
  GlyphRepeat repeat_;
  bool screen_known_ = false;
  // The cells as the terminal shows them, where the screen is known.
  Cells shown_;
  // The colours and the cursor place in force on the terminal, where they are known.
  std::optional<int> pen_foreground_;
  std::optional<int> pen_background_;
  // Bold, where it makes a foreground bright; every way to an unknown pen goes through SGR 0,
  // which turns it off.
  enum class Intensity : std::uint8_t { normal, bold };
  Intensity pen_intensity_ = Intensity::normal;
  int cursor_row_ = 1;
  std::optional<int> cursor_column_;
};

// Glyphs with no ink, whose foreground colour cannot be seen.
constexpr bool is_blank_glyph(std::uint8_t glyph) {
  return glyph == 0 || glyph == ' ' || glyph == 255;
}

// Two displayed cells that no one can tell apart.
constexpr bool look_alike(Cell a, Cell b) {
  if (a.glyph != b.glyph && !(is_blank_glyph(a.glyph) && is_blank_glyph(b.glyph))) {
    return false;
  }
  if (is_blank_glyph(a.glyph)) {
    return background_of(a.attribute) == background_of(b.attribute);
  }
  return a.attribute == b.attribute;
}

}  // namespace zorvane::terminal

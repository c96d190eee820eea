#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// libvterm as the terminal of the end-to-end tests: it takes the program's bytes and keeps the
// screen a terminal would show, cell by cell, and the answers a terminal would send back.
namespace zorvane::e2e {

struct TerminalColor {
  enum class Kind : std::uint8_t { default_color, indexed, rgb };
  Kind kind = Kind::default_color;
  std::uint8_t index = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct TerminalCell {
  char32_t character = U' ';  // a cell never written holds a space
  TerminalColor foreground;
  TerminalColor background;
  bool blink = false;  // SGR 5
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;
  VtermScreen(VtermScreen&&) = delete;
  VtermScreen& operator=(VtermScreen&&) = delete;
  ~VtermScreen();

  void feed(std::string_view bytes);
  // What the terminal has answered since the last call (device attributes, for one).
  std::string take_answers();
  // Whether any cell has changed since the last call.
  bool take_damage();
  void resize(int rows, int columns);

  // 1-based, like the console's rows and columns.
  [[nodiscard]] TerminalCell cell(int row, int column) const;
  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
  [[nodiscard]] int cursor_row() const;
  [[nodiscard]] int cursor_column() const;

  // The screen's glyphs as text, one line a row, for failure messages.
  [[nodiscard]] std::string text() const;

  struct Library;

 private:
  std::unique_ptr<Library> library_;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  std::string answers_;
};

std::string utf8_of(char32_t character);

}  // namespace zorvane::e2e

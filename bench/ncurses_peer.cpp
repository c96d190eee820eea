// ncurses types stay in this file.
#define _XOPEN_SOURCE_EXTENDED 1
#include "ncurses_peer.hpp"

#include <ncursesw/curses.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "console/terminal/palette.hpp"
#include "tests/harness/process_cpu.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::bench {

namespace {

// curses numbers its colours as ANSI does.
short curses_color_of(int text_color) {
  return static_cast<short>(terminal::ansi_color_of(text_color));
}

// Pair 0 is reserved by curses, so numbering starts at 1: foreground 14 on background 1 is 1 + 14
// + 16 = 31, and 16 foregrounds on 8 backgrounds fill pairs 1 to 128.
short pair_of(std::uint8_t attribute) {
  return static_cast<short>(1 + foreground_of(attribute) + 16 * background_of(attribute));
}

void define_pairs() {
  // Must come before init_pair, which needs colour to be started.
  start_color();
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      init_pair(static_cast<short>(1 + foreground + 16 * background), curses_color_of(foreground),
                curses_color_of(background));
    }
  }
}

// Puts all the cells into curses' own window and leaves it to refresh to send what differs from
// the last picture. Cells count rows and columns from 1, curses from 0.
void draw_picture(const Cells& picture) {
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell cell = picture.at(row, column);
      const wchar_t text[2] = {static_cast<wchar_t>(cp437::unicode_of[cell.glyph]), 0};
      cchar_t shown{};
      setcchar(&shown, text, blinks(cell.attribute) ? A_BLINK : A_NORMAL, pair_of(cell.attribute),
               nullptr);
      mvadd_wch(row - 1, column - 1, &shown);
    }
  }
  refresh();
}

}  // namespace

namespace {

// Never written by a renderer: an OSC that no terminal would be sent.
constexpr std::string_view mark_bytes = "\x1b]zorvane-figures-mark\x07";

// The bytes between the first two marks in what the terminal read.
std::size_t bytes_between_marks(const std::string& transcript) {
  const std::size_t first = transcript.find(mark_bytes);
  // Without a first mark, first + 1 wraps to 0, the search fails again and the test below returns
  // 0. With marks of 23 bytes at 100 and 623, the result is 623 - 100 - 23 = 500.
  const std::size_t second = transcript.find(mark_bytes, first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    return 0;
  }
  return second - first - mark_bytes.size();
}

// ncurses on the terminal side of the pseudo-terminal, as xterm-16color, ended with it.
class CursesScreen {
 public:
  // The streams get duplicates of the descriptor, so close() can fclose them and leave the
  // terminal's own descriptor open. They are declared before screen_, as newterm needs both.
  explicit CursesScreen(const harness::ReadPseudoTerminal& terminal)
      : output_(fdopen(dup(terminal.terminal_fd()), "w")),
        input_(fdopen(dup(terminal.terminal_fd()), "r")),
        screen_(newterm("xterm-16color", output_, input_)) {
    if (screen_ == nullptr) {
      std::fprintf(stderr, "ncurses has no xterm-16color terminal description (ncurses-term)\n");
      return;
    }
    set_term(screen_);
    define_pairs();
  }
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;
  CursesScreen(CursesScreen&&) = delete;
  CursesScreen& operator=(CursesScreen&&) = delete;
  ~CursesScreen() { close(); }

  [[nodiscard]] bool opened() const { return screen_ != nullptr; }
  // Ends curses and gives up the terminal side, so that the terminal can be finished.
  void close() {
    // endwin still writes through output_, so the streams are closed after it. The cleared
    // pointers make a second call do nothing, which lets the destructor follow an explicit
    // close().
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
    }
    if (output_ != nullptr) {
      fclose(output_);
      fclose(input_);
      output_ = nullptr;
      input_ = nullptr;
    }
  }

 private:
  FILE* output_;
  FILE* input_;
  SCREEN* screen_;
};

}  // namespace

std::size_t ncurses_bytes_after(const std::vector<Cells>& lead_in,
                                const std::vector<Cells>& measured) {
  harness::ReadPseudoTerminal terminal(harness::LineMode::raw);
  CursesScreen screen(terminal);
  if (!screen.opened()) {
    return 0;
  }
  for (const Cells& picture : lead_in) {
    draw_picture(picture);
  }
  // The marks bypass curses. refresh has already flushed the lead-in's bytes, so this one lands
  // right after them; the second goes out before close(), which keeps curses' ending sequences out
  // of the count.
  terminal.write_all(mark_bytes);
  for (const Cells& picture : measured) {
    draw_picture(picture);
  }
  terminal.write_all(mark_bytes);
  screen.close();
  terminal.finish();
  return bytes_between_marks(terminal.transcript());
}

RenderFigures render_with_ncurses(const std::vector<Cells>& pictures) {
  harness::ReadPseudoTerminal terminal(harness::LineMode::raw);
  CursesScreen screen(terminal);
  if (!screen.opened()) {
    return {};
  }
  const std::chrono::nanoseconds start = harness::this_thread_cpu_time();
  for (const Cells& picture : pictures) {
    draw_picture(picture);
  }
  const double cpu_us = harness::in_microseconds(harness::this_thread_cpu_time() - start);
  // Closed after the CPU reading, so the time to end curses is not in the figure. The average
  // below needs at least one picture.
  screen.close();
  return {terminal.finish(), cpu_us / static_cast<double>(pictures.size())};
}

}  // namespace zorvane::bench

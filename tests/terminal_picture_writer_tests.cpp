#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/glyph_bytes.hpp"
#include "console/terminal/picture_writer.hpp"

namespace zorvane::terminal {
namespace {

constexpr std::string_view frame_start = "\x1b[?2026h";
constexpr std::string_view frame_end = "\x1b[?2026l";

Cells blank_picture(std::uint8_t attribute = 0x07) {
  Cells cells;
  cells.all().fill(Cell{' ', attribute});
  return cells;
}

std::string frame(PictureWriter& writer, const Cells& cells, BlinkPhase phase = BlinkPhase::shown) {
  std::string out;
  writer.write_frame(cells, phase, out);
  return out;
}

// What a frame holds between its brackets, where it has them.
std::string body(const std::string& frame_bytes) {
  if (frame_bytes.substr(0, frame_start.size()) != frame_start) {
    return frame_bytes;
  }
  EXPECT_GE(frame_bytes.size(), frame_start.size() + frame_end.size());
  EXPECT_EQ(frame_bytes.substr(frame_bytes.size() - frame_end.size()), frame_end);
  return frame_bytes.substr(frame_start.size(),
                            frame_bytes.size() - frame_start.size() - frame_end.size());
}

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

TEST(TerminalPictureWriter, DrawsTheFirstPictureWholeOnAClearedScreen) {
  PictureWriter writer(ColorMode::ansi16);
  const std::string first = body(frame(writer, blank_picture()));
  EXPECT_EQ(first.substr(0, 22), "\x1b[0m\x1b[r\x1b[2J\x1b[?25l\x1b[?7l");
  // A row at a time: one line feed a row after the first, one colour change for the whole
  // picture, every cell of a blank row in one erase.
  EXPECT_EQ(count(first, "H"), 1U);
  EXPECT_EQ(count(first, "\n"), 24U);
  EXPECT_EQ(count(first, "\x1b[40m"), 1U);
  EXPECT_EQ(count(first, "\x1b[80X"), 25U);
}

TEST(TerminalPictureWriter, WritesNothingAtAllForTheSamePicture) {
  PictureWriter writer(ColorMode::direct_rgb);
  frame(writer, blank_picture());
  EXPECT_EQ(frame(writer, blank_picture()), "");
}

TEST(TerminalPictureWriter, WritesOneChangedCellAtItsPlaceInItsColours) {
  PictureWriter writer(ColorMode::direct_rgb);
  Cells cells = blank_picture();
  frame(writer, cells);
  cells.at(10, 20) = Cell{'A', attribute_from_colors(15, 1)};
  EXPECT_EQ(frame(writer, cells), "\x1b[10;20H\x1b[38;2;255;255;255;48;2;0;0;170mA");
}

// Autowrap is turned off once, with the whole picture, and stays off for the run: no later frame
// turns it on or off again.
TEST(TerminalPictureWriter, WritesRowTwentyFiveColumnEightyWithAutowrapOff) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  EXPECT_EQ(count(frame(writer, cells), "\x1b[?7l"), 1U);
  cells.at(25, 80) = Cell{219, attribute_from_colors(15, 1)};
  // The erase of row 25 in the first frame left the cursor at its column 1.
  EXPECT_EQ(frame(writer, cells), "\x1b[79C\x1b[97;44m\xe2\x96\x88");
}

// A short update is one write that no terminal shows half of, and goes without the brackets;
// a longer one is bracketed.
TEST(TerminalPictureWriter, BracketsOnlyUpdatesLongerThanOneShortWrite) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  frame(writer, cells);
  for (int row = 1; row <= 8; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      cells.at(row, column) = Cell{static_cast<std::uint8_t>('a' + column % 26), 0x1E};
    }
  }
  const std::string long_update = frame(writer, cells);
  EXPECT_GT(long_update.size(), PictureWriter::longest_unbracketed_update);
  EXPECT_EQ(long_update.substr(0, frame_start.size()), frame_start);
  EXPECT_EQ(body(long_update).find("\x1b[?2026"), std::string::npos);
  cells.at(3, 3).glyph = 'Z';
  EXPECT_EQ(frame(writer, cells), "\x1b[3;3HZ");
}

TEST(TerminalPictureWriter, KeepsCursorMovesAndColourChangesFew) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  for (int column = 1; column <= screen_columns; ++column) {
    cells.at(5, column) = Cell{'x', 0x07};
  }
  frame(writer, cells);
  cells.at(5, 10).glyph = 'y';
  cells.at(5, 13).glyph = 'y';
  cells.at(5, 40).glyph = 'z';
  // The colours are still those of the row's x; the two unchanged cells between the first
  // changes cost less written again than a move; the long gap after them is skipped with a
  // forward move on the same row.
  EXPECT_EQ(frame(writer, cells), "\x1b[5;10Hyxxy\x1b[26Cz");
}

// From a known place the cursor goes down with line feeds and then back with backspaces, to the
// row's start with a carriage return, or on with CUF, wherever that is shorter than a CUP.
TEST(TerminalPictureWriter, MovesDownByLineFeedsWhereShorterThanAPosition) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  frame(writer, cells);
  for (int column = 10; column <= 12; ++column) {
    cells.at(5, column) = Cell{'a', 0x07};
  }
  cells.at(6, 10) = Cell{'b', 0x07};
  cells.at(7, 1) = Cell{'c', 0x07};
  cells.at(8, 70) = Cell{'d', 0x07};
  cells.at(20, 70) = Cell{'e', 0x07};
  EXPECT_EQ(frame(writer, cells), "\x1b[5;10H\x1b[37maaa\n\b\b\bb\n\rc\n\x1b[68Cd\x1b[12B\be");
}

TEST(TerminalPictureWriter, LeavesBlankCellsAloneWhenOnlyTheirInvisibleForegroundChanges) {
  PictureWriter writer(ColorMode::ansi16);
  frame(writer, blank_picture(attribute_from_colors(7, 1)));
  EXPECT_EQ(body(frame(writer, blank_picture(attribute_from_colors(14, 1)))), "");
  EXPECT_NE(frame(writer, blank_picture(attribute_from_colors(14, 2))), frame_start);
}

TEST(TerminalPictureWriter, NamesColoursInEachColourMode) {
  struct ModeCase {
    ColorMode mode;
    std::string colours;
  };
  const ModeCase cases[] = {
      {ColorMode::ansi16, "\x1b[93;43m"},
      {ColorMode::indexed256, "\x1b[38;5;227;48;5;130m"},
      {ColorMode::direct_rgb, "\x1b[38;2;255;255;85;48;2;170;85;0m"},
  };
  for (const ModeCase& mode_case : cases) {
    PictureWriter writer(mode_case.mode);
    Cells cells = blank_picture();
    frame(writer, cells);
    // Yellow on brown; background 14 shows as 6.
    cells.at(1, 1) = Cell{'A', attribute_from_colors(14, 14)};
    EXPECT_EQ(frame(writer, cells), "\x1b[H" + mode_case.colours + "A");
  }
}

// Each terminal of the colour table, from what its environment says to the bytes of a bright
// foreground, a normal one after it and a bright one again. Only the Linux console, which takes
// 90-97 as bold and keeps bold through 30-37, is told with bold on and off.
TEST(TerminalPictureWriter, NamesBrightAndNormalForegroundsAsEachTerminalTakesThem) {
  struct TerminalCase {
    TerminalNames names;
    std::string bytes;
  };
  const TerminalCase cases[] = {
      {{"xterm-256color", "truecolor"},
       "\x1b[38;2;255;255;255;48;2;0;0;170mA\x1b[38;2;170;170;170mB\x1b[38;2;255;255;255mC"},
      {{"xterm-kitty", "24bit"},
       "\x1b[38;2;255;255;255;48;2;0;0;170mA\x1b[38;2;170;170;170mB\x1b[38;2;255;255;255mC"},
      {{"xterm-direct", ""},
       "\x1b[38;2;255;255;255;48;2;0;0;170mA\x1b[38;2;170;170;170mB\x1b[38;2;255;255;255mC"},
      {{"xterm-256color", ""}, "\x1b[38;5;231;48;5;19mA\x1b[38;5;248mB\x1b[38;5;231mC"},
      {{"tmux-256color", "", "", "/tmp/tmux-0/default,1,0"},
       "\x1b[38;5;231;48;5;19mA\x1b[38;5;248mB\x1b[38;5;231mC"},
      {{"xterm", ""}, "\x1b[97;44mA\x1b[37mB\x1b[97mC"},
      {{"rxvt", ""}, "\x1b[97;44mA\x1b[37mB\x1b[97mC"},
      {{"screen", "", "12345.pts-0.host"}, "\x1b[97;44mA\x1b[37mB\x1b[97mC"},
      {{"vt220", ""}, "\x1b[97;44mA\x1b[37mB\x1b[97mC"},
      {{"linux", ""}, "\x1b[1;37;44mA\x1b[22;37mB\x1b[1;37mC"},
      {{"linux-16color", ""}, "\x1b[1;37;44mA\x1b[22;37mB\x1b[1;37mC"},
  };
  for (const TerminalCase& terminal_case : cases) {
    SCOPED_TRACE(std::string("TERM=") + std::string(terminal_case.names.term) +
                 " COLORTERM=" + std::string(terminal_case.names.colorterm));
    PictureWriter writer(profile_for(terminal_case.names));
    Cells cells = blank_picture();
    frame(writer, cells);
    cells.at(1, 1) = Cell{'A', attribute_from_colors(15, 1)};
    cells.at(1, 2) = Cell{'B', attribute_from_colors(7, 1)};
    cells.at(1, 3) = Cell{'C', attribute_from_colors(15, 1)};
    EXPECT_EQ(frame(writer, cells), "\x1b[H" + terminal_case.bytes);
  }
}

// SGR 0 turns bold off: after a whole redraw, and after the final picture, a bright foreground
// asks for bold again and a normal one does not ask to end it.
TEST(TerminalPictureWriter, KnowsBoldIsOffAfterEveryResetOfTheColours) {
  PictureWriter writer(profile_for(TerminalNames{"linux", ""}));
  Cells bright = blank_picture(attribute_from_colors(15, 1));
  bright.at(1, 1) = Cell{'A', attribute_from_colors(15, 1)};
  Cells normal = bright;
  normal.at(1, 1) = Cell{'A', attribute_from_colors(7, 1)};
  EXPECT_EQ(count(frame(writer, bright), "\x1b[1;37;44m"), 1U);
  writer.forget_screen();
  const std::string redrawn = frame(writer, normal);
  EXPECT_EQ(count(redrawn, "22;"), 0U);
  EXPECT_EQ(count(redrawn, "\x1b[37;44m"), 1U);
  std::string final_frame;
  writer.write_final_frame(bright, CursorPlace{25, 1}, final_frame);
  writer.forget_screen();
  EXPECT_EQ(count(frame(writer, bright), "\x1b[1;37;44m"), 1U);
}

TEST(TerminalPictureWriter, ShowsBlinkingCellsAsTheirBackgroundInTheHiddenPhase) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  cells.at(16, 29) = Cell{'N', attribute_from_colors(25, 0)};
  cells.at(16, 30) = Cell{'O', attribute_from_colors(25, 0)};
  frame(writer, cells, BlinkPhase::shown);
  EXPECT_EQ(frame(writer, cells, BlinkPhase::hidden), "\x1b[16;29H  ");
  // The cursor is known to stand after the two blanks: back two cells on the same row.
  EXPECT_EQ(frame(writer, cells, BlinkPhase::shown), "\b\bNO");
}

TEST(TerminalPictureWriter, DrawsWholeAgainAfterTheScreenIsForgotten) {
  PictureWriter writer(ColorMode::ansi16);
  frame(writer, blank_picture());
  writer.forget_screen();
  const std::string again = body(frame(writer, blank_picture()));
  EXPECT_EQ(count(again, "\x1b[2J"), 1U);
  EXPECT_EQ(count(again, "\x1b[80X"), 25U) << "every row is drawn again, each as one erase";
}

TEST(TerminalPictureWriter, ErasesLongBlankRunsAndWritesShortOnesAsSpaces) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  frame(writer, cells);
  for (int column = 13; column <= 79; ++column) {
    cells.at(4, column) = Cell{' ', attribute_from_colors(9, 9)};
  }
  for (int column = 20; column <= 22; ++column) {
    cells.at(6, column) = Cell{' ', attribute_from_colors(9, 9)};
  }
  for (int column = 50; column <= 80; ++column) {
    cells.at(8, column) = Cell{' ', attribute_from_colors(9, 9)};
  }
  // The erase leaves the cursor at column 13: two rows down and seven on is shorter than a CUP.
  // A run to column 80 is erased with ECH too: EL would go on past it on a wider terminal.
  EXPECT_EQ(frame(writer, cells), "\x1b[4;13H\x1b[44m\x1b[67X\n\n\x1b[7C   \x1b[8;50H\x1b[31X");
}

// GNU screen fills erased cells with its default background, so there every blank is written.
TEST(TerminalPictureWriter, WritesBlanksWhereTheTerminalErasesInItsDefaultColours) {
  PictureWriter writer(ColorMode::ansi16, EraseColor::default_background);
  Cells cells = blank_picture();
  EXPECT_EQ(count(body(frame(writer, cells)), "X"), 0U);
  for (int column = 13; column <= 79; ++column) {
    cells.at(4, column) = Cell{' ', attribute_from_colors(9, 9)};
  }
  EXPECT_EQ(body(frame(writer, cells)), "\x1b[4;13H\x1b[44m" + std::string(67, ' '));
}

TEST(TerminalPictureWriter, EndsWithTheCursorShownAtItsPlaceInDefaultColours) {
  PictureWriter writer(ColorMode::ansi16);
  Cells cells = blank_picture();
  cells.at(16, 29) = Cell{'N', attribute_from_colors(25, 0)};
  frame(writer, cells, BlinkPhase::hidden);
  std::string out;
  writer.write_final_frame(cells, CursorPlace{3, 7}, out);
  // Blinking cells are left showing their glyph: nothing blinks once the program has ended.
  // Autowrap goes back on with it.
  EXPECT_EQ(out, "\x1b[?2026h\x1b[16;29H\x1b[94mN\x1b[0m\x1b[3;7H\x1b[?7h\x1b[?25h\x1b[?2026l");
}

TEST(TerminalPictureWriter, CentresTheNoticeOnATerminalTooSmall) {
  PictureWriter writer(ColorMode::ansi16);
  frame(writer, blank_picture());
  std::string out;
  writer.write_too_small_notice(TerminalSize{20, 61}, out);
  EXPECT_EQ(out, "\x1b[?2026h\x1b[0m\x1b[2J\x1b[?25l\x1b[10;9H" + std::string(too_small_notice) +
                     "\x1b[?2026l");
  out.clear();
  writer.write_too_small_notice(TerminalSize{5, 10}, out);
  EXPECT_NE(out.find("\x1b[3H" + std::string(too_small_notice.substr(0, 10))), std::string::npos);
  EXPECT_FALSE(writer.screen_known());
}

// Runs of one glyph in one colour after a plain picture, on a terminal that repeats glyphs: a
// REP straight after the glyph where it is shorter than what it covers, never across a change of
// colour, never past column 80, and nothing of it where the terminal does not repeat.
TEST(TerminalPictureWriter, RepeatsAGlyphOnlyWhereThatIsShorter) {
  constexpr std::uint8_t double_line = 205;  // three bytes of UTF-8
  constexpr std::uint8_t plain = 0x07;
  constexpr std::uint8_t bright = 0x0F;
  constexpr std::uint8_t on_blue = 0x17;
  struct Run {
    int first;
    int last;
    Cell cell;
  };
  struct RepeatCase {
    const char* name;
    std::vector<Run> before;  // on row 3 of the picture already shown
    std::vector<Run> after;
    std::string bytes;
  };
  const RepeatCase cases[] = {
      {"a line of ten", {}, {{1, 10, {double_line, plain}}}, "\x1b[3H\x1b[37m\u2550\x1b[9b"},
      {"one more of a line is no shorter",
       {},
       {{1, 2, {double_line, plain}}},
       "\x1b[3H\x1b[37m\u2550\u2550"},
      {"five letters are no longer than one and a REP",
       {},
       {{1, 5, {'A', plain}}},
       "\x1b[3H\x1b[37mAAAAA"},
      {"six letters are", {}, {{1, 6, {'A', plain}}}, "\x1b[3H\x1b[37mA\x1b[5b"},
      {"seven blanks in a colour too short to erase",
       {},
       {{1, 7, {' ', on_blue}}},
       "\x1b[3H\x1b[44m \x1b[6b"},
      {"a blank run before a change: a blank and a REP, not an erase and a move",
       {},
       {{1, 10, {' ', on_blue}}, {11, 11, {'X', plain}}},
       "\x1b[3H\x1b[44m \x1b[9b\x1b[37;40mX"},
      {"a blank run to the row's end: an erase",
       {},
       {{71, 80, {' ', on_blue}}},
       "\x1b[3;71H\x1b[44m\x1b[10X"},
      {"a change of colour ends the run",
       {},
       {{1, 5, {double_line, plain}}, {6, 10, {double_line, bright}}},
       "\x1b[3H\x1b[37m\u2550\x1b[4b\x1b[97m\u2550\x1b[4b"},
      {"up to column 80, then the cursor is placed again",
       {},
       {{75, 80, {double_line, plain}}, {81, 81, {'X', plain}}},
       "\x1b[3;75H\x1b[37m\u2550\x1b[5b\x1b[4HX"},
      {"over unchanged cells of the same glyph to the last changed one",
       {{2, 19, {double_line, plain}}},
       {{1, 20, {double_line, plain}}},
       "\x1b[3H\u2550\x1b[19b"},
      {"over unchanged cells of the same glyph up to a change after them",
       {{3, 9, {double_line, plain}}},
       {{1, 9, {double_line, plain}}, {10, 10, {'X', plain}}},
       "\x1b[3H\u2550\x1b[8bX"},
      {"not over unchanged cells after the last changed one",
       {{3, 30, {double_line, plain}}},
       {{1, 30, {double_line, plain}}},
       "\x1b[3H\u2550\u2550"},
  };
  const auto paint = [](Cells& cells, const std::vector<Run>& runs) {
    for (const Run& run : runs) {
      for (int index = (3 - 1) * screen_columns + run.first - 1;
           index <= (3 - 1) * screen_columns + run.last - 1; ++index) {
        cells.all()[static_cast<std::size_t>(index)] = run.cell;
      }
    }
  };
  for (const RepeatCase& repeat_case : cases) {
    SCOPED_TRACE(repeat_case.name);
    Cells before = blank_picture();
    paint(before, repeat_case.before);
    Cells after = before;
    paint(after, repeat_case.after);
    PictureWriter repeating(ColorMode::ansi16, EraseColor::current_background,
                            BrightForeground::high_numbers, GlyphRepeat::rep);
    frame(repeating, before);
    EXPECT_EQ(frame(repeating, after), repeat_case.bytes);
    PictureWriter plain_writer(ColorMode::ansi16);
    frame(plain_writer, before);
    EXPECT_EQ(count(frame(plain_writer, after), "b"), 0U);
  }
}

TEST(TerminalGlyphBytes, WritesEachCodeAsTheUtf8OfItsShape) {
  struct GlyphCase {
    std::uint8_t code;
    std::string_view utf8;
  };
  const GlyphCase cases[] = {
      {0, " "},        {1, "\u263a"},   {2, "\u263b"},   {15, "\u263c"},
      {65, "A"},       {127, "\u2302"}, {130, "\u00e9"}, {178, "\u2593"},
      {219, "\u2588"}, {221, "\u258c"}, {224, "\u03b1"}, {255, "\u00a0"},
  };
  for (const GlyphCase& glyph_case : cases) {
    EXPECT_EQ(utf8_of_glyph(glyph_case.code).view(), glyph_case.utf8) << int{glyph_case.code};
  }
}

}  // namespace
}  // namespace zorvane::terminal

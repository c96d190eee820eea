#include <gtest/gtest.h>

#include <string>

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
  // The erase leaves the cursor at column 13: two rows down and seven on is shorter than a CUP.
  EXPECT_EQ(frame(writer, cells), "\x1b[4;13H\x1b[44m\x1b[67X\n\n\x1b[7C   ");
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
  EXPECT_EQ(out, "\x1b[?2026h\x1b[0m\x1b[2J\x1b[?25l\x1b[10;11H" + std::string(too_small_notice) +
                     "\x1b[?2026l");
  out.clear();
  writer.write_too_small_notice(TerminalSize{5, 10}, out);
  EXPECT_NE(out.find("\x1b[3H" + std::string(too_small_notice.substr(0, 10))), std::string::npos);
  EXPECT_FALSE(writer.screen_known());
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

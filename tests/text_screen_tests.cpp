/*
 * Checks the screen's cursor, wrapping, scrolling and colours by writing text and reading back
 * cells and the print position. Rows and columns count from 1, and a row filled to its end leaves
 * the position at column 81, a pending state that the next write, line end or locate settles in
 * its own way. Whether row 25 scrolls with the rest depends on a call to reset_view, so most of
 * the tests make that call first. Colours set before a write, a clear or a scroll decide the
 * attributes found afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/text_screen.hpp"

namespace zorvane {
namespace {

// Both ends are included, so columns 1 to 80 give 80 characters. Blank cells come back as spaces,
// which lets a test see where a text stops.
std::string row_text(const TextScreen& screen, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(screen.cells().at(row, column).glyph);
  }
  return text;
}

// A screen whose every row is marked with its own letter, so moves between rows show.
TextScreen lettered_screen() {
  TextScreen screen;
  screen.reset_view();
  for (int row = 1; row <= screen_rows; ++row) {
    screen.locate(row, 1);
    // Row 1 gets A and row 25 gets Y. Each full row leaves the pending column 81, which the next
    // locate cancels; without that, filling row 25 could not stay free of a scroll.
    screen.write(std::string(80, static_cast<char>('A' + row - 1)));
  }
  return screen;
}

TEST(TextScreen, FullRowWithLineEndAdvancesOneRow) {
  TextScreen screen;
  // Puts row 25 into the scrolling region. Without it the line end on row 24 would scroll and stay
  // on row 24, as the test of the state before reset_view shows.
  screen.reset_view();
  screen.locate(24, 1);
  screen.write(std::string(80, ' '));
  EXPECT_EQ(screen.print_position(), (PrintPosition{24, 81}));
  screen.line_end();
  EXPECT_EQ(screen.print_position(), (PrintPosition{25, 1}));
}

TEST(TextScreen, LineEndOnRow25ScrollsTheWholeScreenOnce) {
  TextScreen screen = lettered_screen();
  screen.set_color(0, 9);
  screen.locate(25, 1);
  screen.write(std::string(80, '*'));
  screen.line_end();
  // One scroll moves each row up by one: B reaches row 1, X goes from row 24 to 23, and the stars
  // that replaced the Y go from row 25 to 24. A second scroll would put C in row 1.
  EXPECT_EQ(row_text(screen, 1, 1, 80), std::string(80, 'B'));
  EXPECT_EQ(row_text(screen, 23, 1, 80), std::string(80, 'X'));
  EXPECT_EQ(row_text(screen, 24, 1, 80), std::string(80, '*'));
  EXPECT_EQ(row_text(screen, 25, 1, 80), std::string(80, ' '));
  // The new bottom row is blank in the colour set above: background 9 keeps its low three bits, 1,
  // which give the high digit of 0x10.
  EXPECT_EQ(screen.cells().at(25, 40).attribute, 0x10);
  EXPECT_EQ(screen.print_position(), (PrintPosition{25, 1}));
}

TEST(TextScreen, BeforeResetViewRow25StaysOutOfTheScroll) {
  TextScreen screen;
  screen.locate(25, 1);
  screen.write("bottom");
  screen.locate(1, 1);
  screen.write("top");
  screen.locate(24, 1);
  screen.write("row 24");
  screen.line_end();
  EXPECT_EQ(row_text(screen, 23, 1, 6), "row 24");
  EXPECT_EQ(row_text(screen, 25, 1, 6), "bottom");
  // Rows 1 to 24 moved up by one, so "top" left the screen while "bottom" stayed in place.
  EXPECT_EQ(row_text(screen, 1, 1, 3), "   ");
  EXPECT_EQ(screen.print_position(), (PrintPosition{24, 1}));
}

TEST(TextScreen, EightyFourCharactersWrapOntoTheNextRow) {
  TextScreen screen;
  screen.reset_view();
  std::string text(80, '-');
  text += "WXYZ";
  screen.locate(1, 1);
  screen.write(text);
  screen.line_end();
  EXPECT_EQ(row_text(screen, 2, 1, 5), "WXYZ ");
  EXPECT_EQ(screen.print_position(), (PrintPosition{3, 1}));
}

TEST(TextScreen, TextEndingInColumn80LeavesThePendingColumn) {
  TextScreen screen;
  screen.reset_view();
  screen.locate(1, 70);
  // Eleven characters from column 70 fill the row exactly to column 80.
  screen.write("Tacs P 0000");
  EXPECT_EQ(row_text(screen, 1, 70, 80), "Tacs P 0000");
  EXPECT_EQ(screen.print_position(), (PrintPosition{1, 81}));
  screen.write("");
  EXPECT_EQ(screen.print_position(), (PrintPosition{1, 81})) << "an empty text moves nothing";
  screen.line_end();
  EXPECT_EQ(screen.print_position(), (PrintPosition{2, 1}));
}

TEST(TextScreen, LocateCancelsThePendingColumn) {
  TextScreen screen = lettered_screen();
  screen.locate(1, 70);
  screen.write("Tacs P 0000");
  screen.locate(3, 13);
  // The pending column belonged to row 1. Had it outlived the locate, this letter would land a row
  // lower or a scroll would shift the C and D rows.
  screen.write("x");
  EXPECT_EQ(row_text(screen, 3, 12, 14), "CxC");
  EXPECT_EQ(row_text(screen, 4, 1, 1), "D") << "no scroll, no extra line";
}

TEST(TextScreen, WriteAfterThePendingColumnStartsTheNextRow) {
  TextScreen screen;
  screen.reset_view();
  screen.locate(5, 71);
  screen.write("0123456789");
  // The wrap put off by the first text happens here, before the a is stored, so b ends in column 2
  // and the position is column 3.
  screen.write("ab");
  EXPECT_EQ(row_text(screen, 6, 1, 2), "ab");
  EXPECT_EQ(screen.print_position(), (PrintPosition{6, 3}));
}

// A start column on row 10, a text length, and the cell where the first character must land. From
// column 78 there are 80 - 78 + 1 = 3 cells left, so length 3 stays and length 5 moves to row 11.
struct FitCase {
  int column;
  std::size_t length;
  PrintPosition first_character;
};

class FitRule : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRule, TextThatDoesNotFitStartsOnTheNextRow) {
  const FitCase& fit = GetParam();
  TextScreen screen;
  screen.reset_view();
  screen.locate(10, fit.column);
  screen.write(std::string(fit.length, '#'));
  const Cell& first = screen.cells().at(fit.first_character.row, fit.first_character.column);
  EXPECT_EQ(first.glyph, '#');
  // A blank to the left proves that the text did not begin earlier. Column 1 has no such cell.
  if (fit.first_character.column > 1) {
    EXPECT_EQ(screen.cells().at(fit.first_character.row, fit.first_character.column - 1).glyph,
              ' ');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitRule,
    ::testing::Values(FitCase{78, 5, {11, 1}},     // five cells wanted, three left: moves down
                      FitCase{78, 3, {10, 78}},    // exactly fits
                      FitCase{1, 100, {10, 1}},    // at column 1 never moved, wraps after 80
                      FitCase{2, 80, {11, 1}},     // one cell short
                      FitCase{80, 1, {10, 80}}));  // the last cell

TEST(TextScreen, LongTextFromColumnOneWrapsAfterColumn80) {
  TextScreen screen;
  screen.reset_view();
  screen.locate(10, 1);
  screen.write(std::string(100, '#'));
  EXPECT_EQ(row_text(screen, 10, 1, 80), std::string(80, '#'));
  EXPECT_EQ(row_text(screen, 11, 1, 21), std::string(20, '#') + " ");
}

// The attribute holds the foreground's low four bits, the background's low three bits shifted up
// by four, and bit 7 for a foreground of 16 or more. For 20 on 7 that is 4 + 0x70 + 0x80 = 0xF4;
// for 14 on 14 the background becomes 6, giving 0x6E.
struct ColourCase {
  int foreground;
  int background;
  std::uint8_t attribute;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, PairMakesTheAttribute) {
  const ColourCase& colour = GetParam();
  TextScreen screen;
  screen.set_color(colour.foreground, colour.background);
  screen.locate(1, 1);
  screen.write("x");
  EXPECT_EQ(screen.cells().at(1, 1).attribute, colour.attribute);
}

INSTANTIATE_TEST_SUITE_P(Cases, Colours,
                         ::testing::Values(ColourCase{15, 9, 0x1F},   // white on blue
                                           ColourCase{15, 15, 0x7F},  // white on light grey
                                           ColourCase{0, 7, 0x70}, ColourCase{0, 15, 0x70},
                                           ColourCase{20, 7, 0xF4},  // red blinking
                                           ColourCase{25, 0, 0x89},  // light blue blinking
                                           ColourCase{14, 14, 0x6E}, ColourCase{9, 9, 0x19}));

TEST(TextScreen, ClearScreenBlanksRegionAndRow25InTheCurrentColour) {
  TextScreen screen = lettered_screen();
  screen.set_color(0, 9);
  screen.clear_screen();
  for (const Cell& cell : screen.cells().all()) {
    // An ASSERT, so the first wrong cell ends the test instead of each cell adding its own
    // failure.
    ASSERT_EQ(cell, (Cell{' ', 0x10}));
  }
  EXPECT_EQ(screen.print_position(), (PrintPosition{1, 1}));
}

TEST(TextScreen, ScrolledInRowTakesTheCurrentColourNotTheLeavingRows) {
  TextScreen screen;
  screen.reset_view();
  screen.set_color(4, 4);
  screen.clear_screen();
  screen.set_color(15, 9);
  screen.locate(25, 1);
  screen.line_end();
  EXPECT_EQ(screen.cells().at(25, 1).attribute, 0x1F);
  // This row was row 25 before the scroll and keeps the 0x44 it was cleared with; the colour
  // change touches just the row that comes in.
  EXPECT_EQ(screen.cells().at(24, 1).attribute, 0x44);
}

TEST(TextScreen, GlyphCodesAreStoredAsGlyphs) {
  TextScreen screen;
  screen.locate(3, 9);
  // Codes 2 and 15 are control characters in ASCII, but here each takes a cell and moves the
  // position by one column, from 9 to 11.
  screen.write("\x02");
  screen.write("\x0F");
  EXPECT_EQ(screen.cells().at(3, 9).glyph, 2);
  EXPECT_EQ(screen.cells().at(3, 10).glyph, 15);
  EXPECT_EQ(screen.print_position(), (PrintPosition{3, 11}));
}

TEST(TextScreen, KeepingCellColoursChangesOnlyGlyphs) {
  TextScreen screen;
  screen.set_color(4, 4);
  screen.locate(2, 1);
  screen.write("   ");
  // An ordinary write in this colour would leave 0x07. The cell must keep the 0x44 of the spaces
  // written before.
  screen.set_color(7, 0);
  screen.locate(2, 1);
  screen.write("abc", TextScreen::Coloring::keep_cell_colours);
  EXPECT_EQ(screen.cells().at(2, 2), (Cell{'b', 0x44}));
}

}  // namespace
}  // namespace zorvane

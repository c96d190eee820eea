// The picture writer's bytes fed straight into libvterm: every glyph in every colour, in each
// colour mode, and long runs of changing pictures, must come out cell for cell, with and without
// REP (libvterm repeats the last glyph as xterm does).
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>

#include "console/terminal/picture_writer.hpp"
#include "picture_match.hpp"

namespace zorvane::e2e {
namespace {

using terminal::PictureWriter;

struct WriterCase {
  const char* name;
  ColorMode mode;
  terminal::GlyphRepeat repeat = terminal::GlyphRepeat::none;

  friend void PrintTo(const WriterCase& writer_case, std::ostream* out) {
    *out << writer_case.name;
  }
};

class WriterIntoVterm : public ::testing::TestWithParam<WriterCase> {
 protected:
  void show(const Cells& cells, BlinkPhase phase = BlinkPhase::shown) {
    std::string bytes;
    writer_.write_frame(cells, phase, bytes);
    screen_.feed(bytes);
  }

  PictureWriter writer_{GetParam().mode, terminal::EraseColor::current_background,
                        terminal::BrightForeground::high_numbers, GetParam().repeat};
  VtermScreen screen_{screen_rows, screen_columns};
};

TEST_P(WriterIntoVterm, ShowsEveryGlyphInEveryColourPair) {
  constexpr int cell_count = screen_rows * screen_columns;
  constexpr int combinations = 256 * 128;  // glyphs by attributes without the blink bit
  for (int first = 0; first < combinations; first += cell_count) {
    Cells cells;
    for (int index = 0; index < cell_count; ++index) {
      const int combination = (first + index) % combinations;
      cells.all()[static_cast<std::size_t>(index)] =
          Cell{static_cast<std::uint8_t>(combination % 256),
               static_cast<std::uint8_t>(combination / 256)};
    }
    show(cells);
    const PictureMatch match = match_picture(screen_, cells, GetParam().mode);
    ASSERT_TRUE(match.matches) << "from combination " << first << "\n" << match.differences;
  }
}

TEST_P(WriterIntoVterm, FollowsARunOfChangingPicturesAndBlinkPhases) {
  std::mt19937 random(4242U);
  std::uniform_int_distribution<int> any_glyph(0, 255);
  std::uniform_int_distribution<int> any_attribute(0, 255);
  std::uniform_int_distribution<int> any_row(1, screen_rows);
  std::uniform_int_distribution<int> any_column(1, screen_columns);
  std::uniform_int_distribution<int> changes(0, 120);
  Cells cells;
  for (int picture = 0; picture < 300; ++picture) {
    const int count = changes(random);
    for (int change = 0; change < count; ++change) {
      const int row = any_row(random);
      const int column = any_column(random);
      const int run = std::uniform_int_distribution<int>(1, screen_columns - column + 1)(random);
      const Cell cell{static_cast<std::uint8_t>(any_glyph(random)),
                      static_cast<std::uint8_t>(any_attribute(random))};
      for (int offset = 0; offset < run && offset < 8; ++offset) {
        cells.at(row, column + offset) = cell;
      }
    }
    const BlinkPhase phase = picture % 3 == 2 ? BlinkPhase::hidden : BlinkPhase::shown;
    show(cells, phase);
    const PictureMatch match = match_picture(screen_, cells, GetParam().mode);
    ASSERT_TRUE(match.matches) << "picture " << picture << "\n" << match.differences;
    if (match.blink != BlinkSeen::none) {
      ASSERT_EQ(match.blink, phase == BlinkPhase::shown ? BlinkSeen::shown : BlinkSeen::hidden);
    }
  }
}

// Long runs of a few glyphs in a few colours, laid over one another, so that runs start, end and
// are broken inside unchanged stretches, and reach column 80.
TEST_P(WriterIntoVterm, FollowsLongRunsOfOneGlyphOverOneAnother) {
  constexpr std::array<std::uint8_t, 6> glyphs = {205, 196, 'A', ' ', 219, 0};
  constexpr std::array<std::uint8_t, 4> attributes = {0x07, 0x1F, 0x17, 0x4E};
  std::mt19937 random(2027U);
  std::uniform_int_distribution<std::size_t> any_glyph(0, glyphs.size() - 1);
  std::uniform_int_distribution<std::size_t> any_attribute(0, attributes.size() - 1);
  std::uniform_int_distribution<int> any_row(1, screen_rows);
  std::uniform_int_distribution<int> any_column(1, screen_columns);
  Cells cells;
  for (int picture = 0; picture < 200; ++picture) {
    for (int change = 0; change < 12; ++change) {
      const int row = any_row(random);
      const int first = any_column(random);
      const int last = std::uniform_int_distribution<int>(first, screen_columns)(random);
      const Cell cell{glyphs[any_glyph(random)], attributes[any_attribute(random)]};
      for (int column = first; column <= last; ++column) {
        cells.at(row, column) = cell;
      }
    }
    show(cells);
    const PictureMatch match = match_picture(screen_, cells, GetParam().mode);
    ASSERT_TRUE(match.matches) << "picture " << picture << "\n" << match.differences;
  }
}

TEST_P(WriterIntoVterm, WritesTheLastCellWithoutScrolling) {
  Cells cells;
  cells.at(1, 1) = Cell{'T', 0x1F};
  cells.at(25, 80) = Cell{'E', 0x1F};
  show(cells);
  for (int column = 1; column <= screen_columns; ++column) {
    cells.at(25, column) = Cell{219, 0x4E};
  }
  show(cells);
  const PictureMatch match = match_picture(screen_, cells, GetParam().mode);
  EXPECT_TRUE(match.matches) << match.differences;
  EXPECT_EQ(screen_.cell(1, 1).character, U'T');
}

TEST_P(WriterIntoVterm, LeavesTheCursorShownAtItsPlaceAtTheEnd) {
  Cells cells;
  cells.at(3, 3) = Cell{'B', 0x9C};
  show(cells, BlinkPhase::hidden);
  std::string bytes;
  writer_.write_final_frame(cells, CursorPlace{4, 1}, bytes);
  screen_.feed(bytes);
  const PictureMatch match = match_picture(screen_, cells, GetParam().mode);
  EXPECT_TRUE(match.matches) << match.differences;
  EXPECT_EQ(match.blink, BlinkSeen::shown);
  EXPECT_TRUE(screen_.cursor_visible());
  EXPECT_EQ(screen_.cursor_row(), 4);
  EXPECT_EQ(screen_.cursor_column(), 1);
}

INSTANTIATE_TEST_SUITE_P(ColourModes, WriterIntoVterm,
                         ::testing::Values(WriterCase{"Direct", ColorMode::direct_rgb},
                                           WriterCase{"Indexed256", ColorMode::indexed256},
                                           WriterCase{"Ansi16", ColorMode::ansi16},
                                           WriterCase{"DirectWithRep", ColorMode::direct_rgb,
                                                      terminal::GlyphRepeat::rep},
                                           WriterCase{"Ansi16WithRep", ColorMode::ansi16,
                                                      terminal::GlyphRepeat::rep}),
                         [](const ::testing::TestParamInfo<WriterCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace zorvane::e2e

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/cells.hpp"

namespace zorvane::testing {

// A screen fixture is a readable picture of the 25 x 80 cells, kept in tests/fixtures/NAME.screen:
//
//   # comment lines start with '#'; blank lines are ignored
//   |<80 glyphs>|        25 rows of glyphs, code page 437 shapes written as Unicode (☻ ☼ ▓ █ ▌ α)
//   |<80 keys>|          25 rows of colour keys, one character per cell
//   K fg/bg              the legend: each key with the colour pair that the cell was written in
//
// Colour pairs are compared as the attributes they make, so 0/7 and 0/15 are the same colour.
Cells load_screen_fixture(const std::string& name);

// Every cell of the fixture against the cells given; the failure lists the cells that differ
// and shows both pictures.
::testing::AssertionResult screen_matches(const Cells& actual, const std::string& fixture_name);

// Every cell of one picture against another's, with the same failure message.
::testing::AssertionResult cells_match(const Cells& actual, const Cells& expected);

// The glyph rows of a screen as a fixture would show them, for failure messages.
std::string picture_of(const Cells& cells);

// Whether one row of the screen holds the text (code page 437 codes), anywhere along it.
bool shows_text(const Cells& cells, std::string_view text);

}  // namespace zorvane::testing

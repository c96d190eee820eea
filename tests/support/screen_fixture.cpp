/*
 * Turns fixture text into cells and compares cells, reporting mismatches in readable form. Loading
 * reads the file into raw rows and a colour legend, then decodes each glyph row together with its
 * key row and looks up every cell. Malformed fixtures throw inside the loader, and screen_matches
 * turns that into a failed assertion. Glyphs are Unicode in files and messages but code page 437
 * codes in the cells.
 */
#include "screen_fixture.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/cp437.hpp"

namespace zorvane::testing {

namespace {

// Gives one element per character, so that an index into a row is a column. The lead byte sets the
// length and the top bits, and each following byte adds six: E2 98 BB gives 2, then 0x98, then
// 0x263B, which is ☻.
std::u32string decode_utf8(const std::string& bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int length = 1;
    char32_t c = lead;
    if (lead >= 0xF0) {
      length = 4;
      c = lead & 0x07U;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0FU;
    } else if (lead >= 0xC0) {
      length = 2;
      c = lead & 0x1FU;
    }
    // The bound on the size keeps a sequence cut short at the end of the line from reading past
    // it.
    for (int k = 1; k < length && i + k < bytes.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3FU);
    }
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::u32string row_between_bars(const std::string& line, const std::string& where) {
  std::u32string row = decode_utf8(line);
  // Counted after decoding, since a glyph can take several bytes. The size test comes first, so
  // front and back are never called on an empty row.
  if (row.size() != screen_columns + 2 || row.front() != U'|' || row.back() != U'|') {
    throw std::runtime_error(where + ": a row must be 80 cells between two bars: " + line);
  }
  return row.substr(1, screen_columns);
}

// Rows stay undecoded, with their bars and in file order: glyph rows first, then colour keys. The
// legend maps a key to a finished attribute.
struct FixtureText {
  std::vector<std::string> rows;
  std::map<char, std::uint8_t> legend;
};

FixtureText read_fixture_text(const std::string& name) {
  const std::string path = std::string(ZORVANE_FIXTURE_DIR) + "/" + name + ".screen";
  std::ifstream file(path);
  if (!file) {
    throw std::runtime_error("no fixture " + path);
  }
  FixtureText text;
  for (std::string line; std::getline(file, line);) {
    // Since '#' and '|' are recognised by the first byte, neither can serve as a legend key.
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (line[0] == '|') {
      text.rows.push_back(line);
      continue;
    }
    int foreground = 0;
    int background = 0;
    char slash = 0;
    // The key is the first byte, and the rest is read as number, slash, number, so "a 7/1" gives
    // foreground 7 and background 1. A key listed twice keeps its last colours.
    std::istringstream entry(line.substr(1));
    if (!(entry >> foreground >> slash >> background) || slash != '/') {
      throw std::runtime_error(path + ": a legend line is 'K fg/bg': " + line);
    }
    text.legend[line[0]] = attribute_from_colors(foreground, background);
  }
  if (text.rows.size() != 2 * screen_rows) {
    throw std::runtime_error(path + ": needs 25 glyph rows and 25 colour rows");
  }
  return text;
}

std::string describe(const Cell& cell) {
  std::ostringstream out;
  // The glyph code is widened to int so that it prints as a number, not as a character. A blinking
  // cell shows its foreground plus 16, so blinking 7 reads as 23.
  out << "'" << cp437::to_utf8(cell.glyph) << "' (" << int{cell.glyph} << ") "
      << foreground_of(cell.attribute) + (blinks(cell.attribute) ? 16 : 0) << "/"
      << background_of(cell.attribute);
  return out.str();
}

}  // namespace

Cells load_screen_fixture(const std::string& name) {
  const FixtureText text = read_fixture_text(name);
  Cells cells;
  for (int row = 1; row <= screen_rows; ++row) {
    const std::u32string glyphs = row_between_bars(text.rows[row - 1], name);
    // Key rows follow all the glyph rows: screen row 1 uses entries 0 and 25, row 25 uses entries
    // 24 and 49.
    const std::u32string keys = row_between_bars(text.rows[screen_rows + row - 1], name);
    for (int column = 1; column <= screen_columns; ++column) {
      const std::optional<std::uint8_t> code = cp437::from_unicode(glyphs[column - 1]);
      const auto key = static_cast<char>(keys[column - 1]);
      const auto colour = text.legend.find(key);
      if (!code || colour == text.legend.end()) {
        throw std::runtime_error(name + ": unknown glyph or colour key at row " +
                                 std::to_string(row) + ", column " + std::to_string(column));
      }
      cells.at(row, column) = Cell{*code, colour->second};
    }
  }
  return cells;
}

std::string picture_of(const Cells& cells) {
  std::string out;
  for (int row = 1; row <= screen_rows; ++row) {
    out += '|';
    for (int column = 1; column <= screen_columns; ++column) {
      out += cp437::to_utf8(cells.at(row, column).glyph);
    }
    out += "|\n";
  }
  return out;
}

::testing::AssertionResult cells_match(const Cells& actual, const Cells& expected) {
  std::ostringstream differences;
  int count = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell& want = expected.at(row, column);
      const Cell& got = actual.at(row, column);
      // The count rises only for differing cells and goes on past 20, so 35 differences list 20
      // lines but are reported as 35.
      if (want != got && ++count <= 20) {
        differences << "  row " << row << ", column " << column << ": expected " << describe(want)
                    << ", got " << describe(got) << "\n";
      }
    }
  }
  if (count == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << count << " cells differ:\n"
                                       << differences.str() << "expected:\n"
                                       << picture_of(expected) << "actual:\n"
                                       << picture_of(actual);
}

::testing::AssertionResult screen_matches(const Cells& actual, const std::string& fixture_name) {
  Cells expected;
  try {
    // Caught here so that a missing or malformed fixture fails the assertion with its message
    // instead of throwing out of the test.
    expected = load_screen_fixture(fixture_name);
  } catch (const std::exception& error) {
    return ::testing::AssertionFailure() << error.what();
  }
  ::testing::AssertionResult result = cells_match(actual, expected);
  if (!result) {
    result << "(fixture " << fixture_name << ")";
  }
  return result;
}

bool shows_text(const Cells& cells, std::string_view text) {
  for (int row = 1; row <= screen_rows; ++row) {
    // Started afresh for each row, so text that runs over from one row into the next is not found.
    std::string line;
    for (int column = 1; column <= screen_columns; ++column) {
      // The raw code is kept, not its UTF-8 form, so each cell is one byte and compares directly
      // with the text.
      line += static_cast<char>(cells.at(row, column).glyph);
    }
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace zorvane::testing

/*
 * Turns glyph codes into UTF-8 through a table built at compile time, and typed characters back
 * into codes through cp437.
 */
#include "glyph_bytes.hpp"

#include "../cp437.hpp"

namespace zorvane::terminal {

namespace {

constexpr std::array<Utf8Glyph, 256> make_glyph_table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t code = 0; code < table.size(); ++code) {
    table[code] = encode_utf8(cp437::unicode_of[code]);
  }
  return table;
}

constexpr std::array<Utf8Glyph, 256> glyph_table = make_glyph_table();

constexpr std::uint8_t first_typed_code = 32;
constexpr std::uint8_t delete_code = 127;

}  // namespace

// Any 8-bit code fits the 256 entries, and the reference stays valid throughout.
const Utf8Glyph& utf8_of_glyph(std::uint8_t code) { return glyph_table[code]; }

std::optional<std::uint8_t> typed_glyph_code(char32_t character) {
  const std::optional<std::uint8_t> found = cp437::from_unicode(character);
  // The empty test comes first because the comparisons dereference found.
  if (!found || *found < first_typed_code || *found == delete_code) {
    return std::nullopt;
  }
  return found;
}

}  // namespace zorvane::terminal

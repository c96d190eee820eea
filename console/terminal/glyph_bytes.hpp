#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The UTF-8 bytes that show each code page 437 glyph, worked out once so that drawing a cell
// is a table look-up and a copy.
namespace zorvane::terminal {

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;

  [[nodiscard]] constexpr std::string_view view() const { return {bytes.data(), length}; }
};

constexpr Utf8Glyph encode_utf8(char32_t character) {
  Utf8Glyph glyph;
  const auto byte = [](char32_t value) { return static_cast<char>(value & 0xFF); };
  if (character < 0x80) {
    glyph.bytes[0] = byte(character);
    glyph.length = 1;
  } else if (character < 0x800) {
    glyph.bytes[0] = byte(0xC0 | (character >> 6));
    glyph.bytes[1] = byte(0x80 | (character & 0x3F));
    glyph.length = 2;
  } else if (character < 0x10000) {
    glyph.bytes[0] = byte(0xE0 | (character >> 12));
    glyph.bytes[1] = byte(0x80 | ((character >> 6) & 0x3F));
    glyph.bytes[2] = byte(0x80 | (character & 0x3F));
    glyph.length = 3;
  } else {
    glyph.bytes[0] = byte(0xF0 | (character >> 18));
    glyph.bytes[1] = byte(0x80 | ((character >> 12) & 0x3F));
    glyph.bytes[2] = byte(0x80 | ((character >> 6) & 0x3F));
    glyph.bytes[3] = byte(0x80 | (character & 0x3F));
    glyph.length = 4;
  }
  return glyph;
}

const Utf8Glyph& utf8_of_glyph(std::uint8_t code);

// The glyph code of a typed character, for the characters that code page 437 can show from 32
// up (the shapes of the control codes and of 127 are never typed as such).
std::optional<std::uint8_t> typed_glyph_code(char32_t character);

}  // namespace zorvane::terminal

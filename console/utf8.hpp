#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvane {

// The UTF-8 bytes of one Unicode character, without allocation.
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

}  // namespace zorvane

#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// What one byte does to the character being decoded.
enum class Utf8Step : std::uint8_t {
  character,    // it ends a well-formed character
  more,         // the character goes on
  refused,      // it ends a character that UTF-8 forbids (an overlong form, a surrogate, a code
                // beyond U+10FFFF), or no character starts with it: it is dropped
  interrupted,  // it cannot continue the character under way, which is dropped; the byte itself
                // is still to be read
};

// UTF-8 decoded a byte at a time, as the bytes come: the one decoder of typed text, for the
// terminal's bytes and the window's text alike. A forbidden form is known only at its last byte,
// so every byte of it is taken before it is refused.
class Utf8Decoder {
 public:
  constexpr Utf8Step feed(std::uint8_t byte) {
    if (left_ == 0) {
      return start(byte);
    }
    if ((byte & 0xC0U) != 0x80U) {
      left_ = 0;
      return Utf8Step::interrupted;
    }
    character_ = (character_ << 6U) | (byte & 0x3FU);
    if (--left_ > 0) {
      return Utf8Step::more;
    }
    const bool allowed = character_ >= smallest_ && character_ <= 0x10FFFF &&
                         (character_ < 0xD800 || character_ > 0xDFFF);
    return allowed ? Utf8Step::character : Utf8Step::refused;
  }

  // The character that the last Utf8Step::character ended.
  [[nodiscard]] constexpr char32_t character() const { return character_; }

 private:
  constexpr Utf8Step start(std::uint8_t byte) {
    if (byte < 0x80) {
      character_ = byte;
      return Utf8Step::character;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      begin(byte & 0x1FU, 1, 0x80);
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      begin(byte & 0x0FU, 2, 0x800);
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      begin(byte & 0x07U, 3, 0x10000);
    } else {
      // A stray continuation byte, or one that UTF-8 never uses.
      return Utf8Step::refused;
    }
    return Utf8Step::more;
  }

  constexpr void begin(char32_t lead_bits, int continuations, char32_t smallest) {
    character_ = lead_bits;
    left_ = continuations;
    smallest_ = smallest;
  }

  char32_t character_ = 0;
  int left_ = 0;
  char32_t smallest_ = 0;
};

// The next character of a whole UTF-8 text, taken off its front; none at its end, or where the
// text is broken, whose rest is then dropped whole.
constexpr std::optional<char32_t> take_utf8_character(std::string_view& text) {
  Utf8Decoder decoder;
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text.front());
    text.remove_prefix(1);
    switch (decoder.feed(byte)) {
      case Utf8Step::character:
        return decoder.character();
      case Utf8Step::more:
        break;
      case Utf8Step::refused:
      case Utf8Step::interrupted:
        text = {};
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zorvane

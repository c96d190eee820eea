#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "../utf8.hpp"

// The UTF-8 bytes that show each code page 437 glyph, worked out once so that drawing a cell
// is a table look-up and a copy.
namespace zorvane::terminal {

const Utf8Glyph& utf8_of_glyph(std::uint8_t code);

// The glyph code of a typed character, for the characters that code page 437 can show from 32
// up (the shapes of the control codes and of 127 are never typed as such).
std::optional<std::uint8_t> typed_glyph_code(char32_t character);

}  // namespace zorvane::terminal

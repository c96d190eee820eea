#pragma once

#include <array>
#include <cstdint>

// The VGA text mode's 8 x 16 font in code page 437 order, made into data at build time, and the
// 9 x 16 character box it is shown in.
namespace zorvane::window {

inline constexpr int glyph_width_px = 8;
inline constexpr int glyph_height_px = 16;
// The VGA's character box is one column wider than the glyph.
inline constexpr int cell_width_px = 9;
inline constexpr int cell_height_px = glyph_height_px;

// Each glyph as its 16 rows, top first; bit 7 of a row is its leftmost pixel.
using GlyphRows = std::array<std::uint8_t, glyph_height_px>;
using GlyphTable = std::array<GlyphRows, 256>;

extern const GlyphTable vga_font;

// The line-drawing codes repeat their eighth column in the ninth, so that lines join across
// cells; every other code leaves the ninth column to the background.
constexpr bool repeats_eighth_column(std::uint8_t code) { return code >= 192 && code <= 223; }

}  // namespace zorvane::window

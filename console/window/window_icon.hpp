#pragma once

#include <array>
#include <cstdint>
#include <span>

// The window's icon: data/zorvane.svg, the desktop entry's icon, made into data at build time
// by cmake/embed_svg_icon.cmake and painted into pixels here (no SDL).
namespace zorvane::window {

inline constexpr int icon_size_px = 64;

// A rectangle of whole pixels in one colour (0xRRGGBB), painted over those before it.
struct IconRect {
  int left_px;
  int top_px;
  int width_px;
  int height_px;
  std::uint32_t rgb;
};

std::span<const IconRect> icon_rects();

// The icon's pixels, row by row, as opaque 0xAARRGGBB.
using IconPixels = std::array<std::uint32_t, static_cast<std::size_t>(icon_size_px) * icon_size_px>;
IconPixels icon_pixels();

}  // namespace zorvane::window

/*
 * Paints the icon's rectangles in list order into an array returned by value; pixels that none
 * covers stay 0, fully transparent.
 */
#include "window_icon.hpp"

#include <algorithm>

namespace zorvane::window {

IconPixels icon_pixels() {
  constexpr std::uint32_t opaque = 0xFF000000U;
  IconPixels pixels{};
  for (const IconRect& rect : icon_rects()) {
    // Only the far edges are clipped: a rectangle at 60, 10 wide, ends at 64.
    const int right_px = std::min(rect.left_px + rect.width_px, icon_size_px);
    const int bottom_px = std::min(rect.top_px + rect.height_px, icon_size_px);
    for (int y = rect.top_px; y < bottom_px; ++y) {
      for (int x = rect.left_px; x < right_px; ++x) {
        pixels[static_cast<std::size_t>(y) * icon_size_px + static_cast<std::size_t>(x)] =
            opaque | rect.rgb;
      }
    }
  }
  return pixels;
}

}  // namespace zorvane::window

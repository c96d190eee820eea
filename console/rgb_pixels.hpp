#pragma once

#include <cstddef>
#include <vector>

#include "text_palette.hpp"

namespace zorvane {

// A picture's pixels as a display holds them, read back for tests and pictures of the program.
struct RgbPixels {
  int width_px = 0;
  int height_px = 0;
  std::vector<Rgb> pixels;  // row by row

  [[nodiscard]] Rgb at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_px) +
                  static_cast<std::size_t>(x)];
  }
};

}  // namespace zorvane

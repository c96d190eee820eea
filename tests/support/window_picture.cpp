/*
 * Checks a window's pixels against the picture that the console's cells should give. One function
 * works out a single pixel of the unscaled picture from font and palette; the matcher scales and
 * centres that picture and compares the whole window with it. The fit tries the matcher with each
 * blink phase in turn.
 */
#include "window_picture.hpp"

#include <algorithm>
#include <sstream>

#include "console/text_palette.hpp"
#include "console/window/vga_font.hpp"

namespace zorvane::testing {

namespace {

constexpr int box_width = 9;
constexpr int box_height = 16;
constexpr int picture_width = 80 * box_width;
constexpr int picture_height = 25 * box_height;
constexpr Rgb black{0, 0, 0};

std::string describe(Rgb rgb) {
  std::ostringstream text;
  text << '#' << std::hex;
  for (const int part : {rgb.red, rgb.green, rgb.blue}) {
    text << (part < 16 ? "0" : "") << part;
  }
  return text.str();
}

}  // namespace

Rgb expected_picture_pixel(const Cells& cells, BlinkPhase phase, int x, int y) {
  // Cells are addressed from 1, row first: pixel 719, 399 lies in row 25, column 80.
  const Cell cell = cells.at(y / box_height + 1, x / box_width + 1);
  const int column = x % box_width;
  const int row = y % box_height;
  const std::uint8_t bits = window::vga_font[cell.glyph][static_cast<std::size_t>(row)];
  bool ink = false;
  if (column < 8) {
    ink = ((bits >> (7 - column)) & 1U) != 0;
  } else {
    // The font has only eight bits a row. In the ninth column glyphs 192 to 223 repeat their last
    // bit, so that lines join across boxes; the others show background.
    ink = cell.glyph >= 192 && cell.glyph <= 223 && (bits & 1U) != 0;
  }
  if (blinks(cell.attribute) && phase == BlinkPhase::hidden) {
    ink = false;
  }
  // Attribute 0x1E gives colour 14 for ink and 1 behind it. Bit 7 is masked out of the background.
  const int color = ink ? (cell.attribute & 0x0F) : ((cell.attribute >> 4) & 0x07);
  return text_palette[static_cast<std::size_t>(color)];
}

WindowPictureMatch match_window_picture(const WindowPixels& pixels, const Cells& cells,
                                        BlinkPhase phase) {
  // A 1500 x 850 window gives scale 2 and margins of 30 and 25. The lower bound of 1 keeps the
  // divisions below valid in a window smaller than the picture.
  const int scale =
      std::max(1, std::min(pixels.width_px / picture_width, pixels.height_px / picture_height));
  const int left = (pixels.width_px - picture_width * scale) / 2;
  const int top = (pixels.height_px - picture_height * scale) / 2;
  std::ostringstream differences;
  int count = 0;
  for (int y = 0; y < pixels.height_px; ++y) {
    for (int x = 0; x < pixels.width_px; ++x) {
      const int picture_x = x - left;
      const int picture_y = y - top;
      // Tested before dividing, because -1 / 2 is 0 and would pass for the picture's first column.
      const bool inside = picture_x >= 0 && picture_y >= 0 && picture_x < picture_width * scale &&
                          picture_y < picture_height * scale;
      const Rgb expected =
          inside ? expected_picture_pixel(cells, phase, picture_x / scale, picture_y / scale)
                 : black;
      const Rgb seen = pixels.at(x, y);
      if (seen == expected) {
        continue;
      }
      if (++count <= 5) {
        differences << "pixel " << x << ',' << y;
        if (inside) {
          differences << " (row " << picture_y / scale / box_height + 1 << ", column "
                      << picture_x / scale / box_width + 1 << ")";
        }
        differences << ": " << describe(seen) << " for " << describe(expected) << '\n';
      }
    }
  }
  if (count > 5) {
    differences << count << " pixels differ\n";
  }
  return WindowPictureMatch{count == 0, differences.str()};
}

BlinkFit fit_window_picture(const WindowPixels& pixels, const Cells& cells) {
  const WindowPictureMatch shown = match_window_picture(pixels, cells, BlinkPhase::shown);
  if (shown.matches) {
    return BlinkFit{true, BlinkPhase::shown, {}};
  }
  const WindowPictureMatch hidden = match_window_picture(pixels, cells, BlinkPhase::hidden);
  if (hidden.matches) {
    return BlinkFit{true, BlinkPhase::hidden, {}};
  }
  // Neither phase fits: the phase here carries no finding, and the differences are those against
  // the shown phase.
  return BlinkFit{false, BlinkPhase::shown, shown.differences};
}

}  // namespace zorvane::testing

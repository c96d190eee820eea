#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "../blink.hpp"
#include "../cells.hpp"
#include "vga_font.hpp"

// The 80 x 25 cells drawn as the VGA draws its text mode, 720 x 400 pixels, at a whole-number
// scale centred in a larger area of 32-bit pixels, redrawing only the cells that changed.
namespace zorvane::window {

inline constexpr int picture_width_px = screen_columns * cell_width_px;
inline constexpr int picture_height_px = screen_rows * cell_height_px;

// Where the picture stands in an area: its scale and its top left corner.
struct PictureLayout {
  int scale = 1;
  int left_px = 0;
  int top_px = 0;

  friend constexpr bool operator==(PictureLayout, PictureLayout) = default;
};

// The largest whole multiple of the picture that fits the area, centred; at least the picture's
// own size, cut at the edges of an area too small for it.
PictureLayout layout_in(int area_width_px, int area_height_px);

// The size of a desktop, or of the part of it that windows may take.
struct AreaSize {
  int width_px = 0;
  int height_px = 0;
};

// The window's scale when it opens: the largest whole multiple of the picture that fits the
// desktop's free area and about three quarters of the desktop, so that it stands out without
// filling it; at least 1.
int opening_scale(AreaSize desktop, AreaSize usable);

struct PixelRect {
  int left_px = 0;
  int top_px = 0;
  int width_px = 0;
  int height_px = 0;
};

// Rows of 32-bit pixels, such as a window's surface.
struct PixelTarget {
  std::uint32_t* pixels = nullptr;
  int pitch_px = 0;  // pixels from the start of one row to the start of the next
  int width_px = 0;
  int height_px = 0;
};

// The sixteen text colours, and black, as pixel values of the target's format.
struct PixelColors {
  std::array<std::uint32_t, 16> text{};
  std::uint32_t black = 0;
};

class PictureDrawing {
 public:
  // A new target, or the old one at a new size: black all over, and every cell drawn afresh by the
  // next draw.
  void retarget(PixelTarget target, const PixelColors& colors);

  // Draws the cells that look different from what the target shows, and returns the rectangles
  // of the target that changed (one for each run of changed rows).
  const std::vector<PixelRect>& draw(const Cells& cells, BlinkPhase phase);

  [[nodiscard]] PictureLayout layout() const { return layout_; }
  [[nodiscard]] bool has_target() const { return target_.pixels != nullptr; }

 private:
  void fill_black() const;
  void add_changed(PixelRect rect);
  void draw_cell(int row, int column, Cell looks);
  void draw_first_lines(PixelRect box, const GlyphRows& glyph, std::uint8_t code, std::uint32_t ink,
                        std::uint32_t paper) const;
  void repeat_lines(PixelRect span) const;
  void draw_cut_box(PixelRect box, PixelRect visible, const GlyphRows& glyph, std::uint8_t code,
                    std::uint32_t ink, std::uint32_t paper) const;
  [[nodiscard]] PixelRect cell_rect(int row, int column, int columns) const;
  [[nodiscard]] PixelRect clipped(PixelRect rect) const;

  PixelTarget target_;
  PixelColors colors_;
  PictureLayout layout_;
  Cells shown_;
  bool shown_known_ = false;
  bool picture_fits_ = true;  // the area holds the whole picture, so no box is cut
  std::vector<PixelRect> changed_;
};

}  // namespace zorvane::window

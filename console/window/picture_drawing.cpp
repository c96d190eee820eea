#include "picture_drawing.hpp"

#include <algorithm>

namespace zorvane::window {

PictureLayout layout_in(int area_width_px, int area_height_px) {
  const int scale =
      std::max(1, std::min(area_width_px / picture_width_px, area_height_px / picture_height_px));
  return PictureLayout{scale, (area_width_px - picture_width_px * scale) / 2,
                       (area_height_px - picture_height_px * scale) / 2};
}

void PictureDrawing::retarget(PixelTarget target, const PixelColors& colors) {
  target_ = target;
  colors_ = colors;
  layout_ = layout_in(target.width_px, target.height_px);
  scaled_row_.assign(static_cast<std::size_t>(cell_width_px * layout_.scale), 0);
  shown_known_ = false;
  fill_black();
}

const std::vector<PixelRect>& PictureDrawing::draw(const Cells& cells, BlinkPhase phase) {
  changed_.clear();
  if (!has_target()) {
    return changed_;
  }
  if (!shown_known_) {
    changed_.push_back(PixelRect{0, 0, target_.width_px, target_.height_px});
  }
  for (int row = 1; row <= screen_rows; ++row) {
    int first_changed = 0;
    int last_changed = 0;
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell looks = looks_of(cells.at(row, column), phase);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * screen_columns + column - 1)];
      if (shown_known_ && shown == looks) {
        continue;
      }
      shown = looks;
      draw_cell(row, column, looks);
      first_changed = first_changed == 0 ? column : first_changed;
      last_changed = column;
    }
    if (shown_known_ && first_changed != 0) {
      const PixelRect rect = clipped(cell_rect(row, first_changed, last_changed - first_changed + 1));
      if (rect.width_px > 0 && rect.height_px > 0) {
        changed_.push_back(rect);
      }
    }
  }
  shown_known_ = true;
  return changed_;
}

void PictureDrawing::fill_black() {
  for (int y = 0; y < target_.height_px; ++y) {
    std::uint32_t* const row = target_.pixels + static_cast<std::ptrdiff_t>(y) * target_.pitch_px;
    std::fill(row, row + target_.width_px, colors_.black);
  }
}

PixelRect PictureDrawing::cell_rect(int row, int column, int columns) const {
  const int scale = layout_.scale;
  return PixelRect{layout_.left_px + (column - 1) * cell_width_px * scale,
                   layout_.top_px + (row - 1) * cell_height_px * scale,
                   columns * cell_width_px * scale, cell_height_px * scale};
}

PixelRect PictureDrawing::clipped(PixelRect rect) const {
  const int left = std::max(rect.left_px, 0);
  const int top = std::max(rect.top_px, 0);
  const int right = std::min(rect.left_px + rect.width_px, target_.width_px);
  const int bottom = std::min(rect.top_px + rect.height_px, target_.height_px);
  return PixelRect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// One glyph row at a time is widened into the scaled row, then laid down scale times.
void PictureDrawing::draw_cell(int row, int column, Cell looks) {
  const int scale = layout_.scale;
  const PixelRect box = cell_rect(row, column, 1);
  const PixelRect visible = clipped(box);
  if (visible.width_px == 0 || visible.height_px == 0) {
    return;
  }
  const std::uint32_t ink = colors_.text[static_cast<std::size_t>(foreground_of(looks.attribute))];
  const std::uint32_t paper =
      colors_.text[static_cast<std::size_t>(background_of(looks.attribute))];
  const GlyphRows& glyph = vga_font[looks.glyph];
  const int skip_left = visible.left_px - box.left_px;
  for (int glyph_row = 0; glyph_row < glyph_height_px; ++glyph_row) {
    for (int glyph_column = 0; glyph_column < cell_width_px; ++glyph_column) {
      const std::uint32_t value = glyph_ink(glyph, looks.glyph, glyph_column, glyph_row) ? ink : paper;
      std::fill_n(scaled_row_.begin() + glyph_column * scale, scale, value);
    }
    for (int repeat = 0; repeat < scale; ++repeat) {
      const int y = box.top_px + glyph_row * scale + repeat;
      if (y < visible.top_px || y >= visible.top_px + visible.height_px) {
        continue;
      }
      std::uint32_t* const line = target_.pixels + static_cast<std::ptrdiff_t>(y) * target_.pitch_px;
      std::copy_n(scaled_row_.begin() + skip_left, visible.width_px, line + visible.left_px);
    }
  }
}

}  // namespace zorvane::window

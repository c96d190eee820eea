#include "picture_drawing.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zorvane::window {

namespace {

// The nine pixels of one row of a cell's box, leftmost in bit 8.
std::uint32_t box_row_bits(const GlyphRows& glyph, std::uint8_t code, int row) {
  // The glyph's eight pixels move up to bits 8 to 1 and the ninth takes bit 0: a row of 0x0F
  // becomes 0x1F for code 196, but 0x1E for code 65.
  const std::uint32_t bits = glyph[static_cast<std::size_t>(row)];
  const std::uint32_t ninth = repeats_eighth_column(code) ? (bits & 1U) : 0U;
  return (bits << 1U) | ninth;
}

// Where a box's first lines of pixels start: its top left pixel, and the step from the first line
// of one glyph row to the first line of the next.
struct BoxLines {
  std::uint32_t* first = nullptr;
  std::ptrdiff_t glyph_row_step = 0;
};

// One pixel of a glyph row as `width` pixels of ink or paper: the colour without a branch.
inline std::uint32_t pixel_color(std::uint32_t bits, int box_column, std::uint32_t ink,
                                 std::uint32_t paper) {
  const std::uint32_t ink_mask = 0U - ((bits >> (cell_width_px - 1 - box_column)) & 1U);
  return paper ^ ((ink ^ paper) & ink_mask);
}

// The nine pixels of a glyph row written out one after the other, so that no optimisation level
// turns them into a loop of its own choosing.
template <int Scale, std::size_t... BoxColumn>
void widen_glyph_row(std::uint32_t* pixel, std::uint32_t bits, std::uint32_t ink,
                     std::uint32_t paper, std::index_sequence<BoxColumn...> /*columns*/) {
  (std::fill_n(pixel + BoxColumn * Scale, Scale,
               pixel_color(bits, static_cast<int>(BoxColumn), ink, paper)),
   ...);
}

template <int Scale>
void widen_glyph_rows(BoxLines lines, const GlyphRows& glyph, std::uint8_t code, std::uint32_t ink,
                      std::uint32_t paper) {
  for (int glyph_row = 0; glyph_row < glyph_height_px; ++glyph_row) {
    widen_glyph_row<Scale>(lines.first + glyph_row * lines.glyph_row_step,
                           box_row_bits(glyph, code, glyph_row), ink, paper,
                           std::make_index_sequence<cell_width_px>());
  }
}

void widen_glyph_rows_at(int scale, BoxLines lines, const GlyphRows& glyph, std::uint8_t code,
                         std::uint32_t ink, std::uint32_t paper) {
  for (int glyph_row = 0; glyph_row < glyph_height_px; ++glyph_row) {
    std::uint32_t* pixel = lines.first + glyph_row * lines.glyph_row_step;
    const std::uint32_t bits = box_row_bits(glyph, code, glyph_row);
    for (int box_column = 0; box_column < cell_width_px; ++box_column) {
      pixel = std::fill_n(pixel, scale, pixel_color(bits, box_column, ink, paper));
    }
  }
}

}  // namespace

int opening_scale(AreaSize desktop, AreaSize usable) {
  const int fitting =
      std::min(usable.width_px / picture_width_px, usable.height_px / picture_height_px);
  // Multiplying before dividing keeps the three quarters exact until the final rounding down: a
  // 1920 x 1080 desktop gives min(5760 / 2880, 3240 / 1600) = 2.
  const int three_quarters = std::min(3 * desktop.width_px / (4 * picture_width_px),
                                      3 * desktop.height_px / (4 * picture_height_px));
  return std::max(1, std::min(fitting, three_quarters));
}

PictureLayout layout_in(int area_width_px, int area_height_px) {
  const int scale =
      std::max(1, std::min(area_width_px / picture_width_px, area_height_px / picture_height_px));
  // The space left over is halved: 1500 x 900 gives scale 2, left 30 and top 50. A width of 640
  // gives scale 1 and left -40, so both sides are cut alike.
  return PictureLayout{scale, (area_width_px - picture_width_px * scale) / 2,
                       (area_height_px - picture_height_px * scale) / 2};
}

void PictureDrawing::retarget(PixelTarget target, const PixelColors& colors) {
  target_ = target;
  colors_ = colors;
  layout_ = layout_in(target.width_px, target.height_px);
  picture_fits_ = layout_.left_px >= 0 && layout_.top_px >= 0;
  // The blackening below wipes out what shown_ describes, so no cell may be skipped on its word
  // until a draw has refilled it.
  shown_known_ = false;
  fill_black();
}

// The returned list is the member itself, which the next draw clears, so it has to be used before
// then.
const std::vector<PixelRect>& PictureDrawing::draw(const Cells& cells, BlinkPhase phase) {
  changed_.clear();
  if (!has_target()) {
    return changed_;
  }
  if (!shown_known_) {
    // The borders around the picture were blackened too, so the whole target counts as changed and
    // the rows add no rectangles of their own.
    changed_.push_back(PixelRect{0, 0, target_.width_px, target_.height_px});
  }
  for (int row = 1; row <= screen_rows; ++row) {
    // Columns count from 1, so 0 means that nothing in this row has changed yet.
    int first_changed = 0;
    int last_changed = 0;
    for (int column = 1; column <= screen_columns; ++column) {
      // The comparison is between looks, not stored cells, so a change of blink phase redraws just
      // the cells whose look it alters.
      const Cell looks = displayed_cell(cells.at(row, column), phase);
      Cell& shown = shown_.at(row, column);
      if (shown_known_ && shown == looks) {
        continue;
      }
      shown = looks;
      draw_cell(row, column, looks);
      first_changed = first_changed == 0 ? column : first_changed;
      last_changed = column;
    }
    if (first_changed == 0) {
      continue;
    }
    // One span runs from the first changed cell to the last: changes in columns 3 and 7 give five
    // cells from column 3.
    const PixelRect span = cell_rect(row, first_changed, last_changed - first_changed + 1);
    // This waits until the row's cells are all drawn, since it copies their first lines. Cut boxes
    // already have every visible line.
    if (picture_fits_) {
      repeat_lines(span);
    }
    if (shown_known_) {
      add_changed(clipped(span));
    }
  }
  shown_known_ = true;
  return changed_;
}

// Changed rows that follow each other make one rectangle, their spans' union: the window
// system takes a few larger rectangles at less cost than many small ones.
void PictureDrawing::add_changed(PixelRect rect) {
  // A row wholly outside the area clips to nothing and is not reported.
  if (rect.width_px <= 0 || rect.height_px <= 0) {
    return;
  }
  if (!changed_.empty()) {
    PixelRect& last = changed_.back();
    // Rows arrive from the top down, so only the latest rectangle can touch the new one. Spans
    // from 90 to 180 and from 45 to 135 merge into one from 45 to 180.
    if (last.top_px + last.height_px == rect.top_px) {
      const int left = std::min(last.left_px, rect.left_px);
      const int right = std::max(last.left_px + last.width_px, rect.left_px + rect.width_px);
      last = PixelRect{left, last.top_px, right - left, last.height_px + rect.height_px};
      return;
    }
  }
  changed_.push_back(rect);
}

void PictureDrawing::fill_black() const {
  for (int y = 0; y < target_.height_px; ++y) {
    // Rows start pitch_px apart but only width_px pixels are filled, so padding at a row's end
    // stays untouched.
    std::uint32_t* const row = target_.pixels + static_cast<std::ptrdiff_t>(y) * target_.pitch_px;
    std::fill(row, row + target_.width_px, colors_.black);
  }
}

PixelRect PictureDrawing::cell_rect(int row, int column, int columns) const {
  // With scale 2, left 30 and top 50, the cell at row 2, column 3 starts at 30 + 2 * 18 = 66 and
  // 50 + 32 = 82, and measures 18 x 32.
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
  // A rectangle beyond an edge would come out with a negative size; it becomes 0, which the
  // callers test for.
  return PixelRect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

void PictureDrawing::draw_cell(int row, int column, Cell looks) {
  const PixelRect box = cell_rect(row, column, 1);
  const PixelRect visible = clipped(box);
  if (visible.width_px == 0 || visible.height_px == 0) {
    return;
  }
  const std::uint32_t ink = colors_.text[static_cast<std::size_t>(foreground_of(looks.attribute))];
  const std::uint32_t paper =
      colors_.text[static_cast<std::size_t>(background_of(looks.attribute))];
  const GlyphRows& glyph = vga_font[looks.glyph];
  if (picture_fits_) {
    draw_first_lines(box, glyph, looks.glyph, ink, paper);
    return;
  }
  draw_cut_box(box, visible, glyph, looks.glyph, ink, paper);
}

// Each glyph row is widened into its first line of pixels only; the other lines of the scale
// are copied from it afterwards, once for the whole run of changed cells in the row.
void PictureDrawing::draw_first_lines(PixelRect box, const GlyphRows& glyph, std::uint8_t code,
                                      std::uint32_t ink, std::uint32_t paper) const {
  const BoxLines lines{
      target_.pixels + static_cast<std::ptrdiff_t>(box.top_px) * target_.pitch_px + box.left_px,
      static_cast<std::ptrdiff_t>(layout_.scale) * target_.pitch_px};
  // The scales of the usual screens at a fixed width: each pixel is then a few plain stores, the
  // same code at every optimisation level. A width known only at run time is vectorised at -O3,
  // whose set-up for two or three pixels costs more than it saves.
  switch (layout_.scale) {
    case 1:
      widen_glyph_rows<1>(lines, glyph, code, ink, paper);
      return;
    case 2:
      widen_glyph_rows<2>(lines, glyph, code, ink, paper);
      return;
    case 3:
      widen_glyph_rows<3>(lines, glyph, code, ink, paper);
      return;
    case 4:
      widen_glyph_rows<4>(lines, glyph, code, ink, paper);
      return;
    default:
      widen_glyph_rows_at(layout_.scale, lines, glyph, code, ink, paper);
      return;
  }
}

// The cells between changed ones in the span are copied too: their lines are alike already.
void PictureDrawing::repeat_lines(PixelRect span) const {
  const int scale = layout_.scale;
  const auto line_bytes = static_cast<std::size_t>(span.width_px) * sizeof(std::uint32_t);
  for (int glyph_row = 0; glyph_row < glyph_height_px; ++glyph_row) {
    std::uint32_t* const first_line =
        target_.pixels +
        static_cast<std::ptrdiff_t>(span.top_px + glyph_row * scale) * target_.pitch_px +
        span.left_px;
    for (int repeat = 1; repeat < scale; ++repeat) {
      std::memcpy(first_line + static_cast<std::ptrdiff_t>(repeat) * target_.pitch_px, first_line,
                  line_bytes);
    }
  }
}

// A box cut by the edge of an area smaller than the picture: pixel by pixel.
void PictureDrawing::draw_cut_box(PixelRect box, PixelRect visible, const GlyphRows& glyph,
                                  std::uint8_t code, std::uint32_t ink, std::uint32_t paper) const {
  const int scale = layout_.scale;
  for (int y = visible.top_px; y < visible.top_px + visible.height_px; ++y) {
    const std::uint32_t bits = box_row_bits(glyph, code, (y - box.top_px) / scale);
    std::uint32_t* const line = target_.pixels + static_cast<std::ptrdiff_t>(y) * target_.pitch_px;
    for (int x = visible.left_px; x < visible.left_px + visible.width_px; ++x) {
      // Measured from the box's own edge, not the visible one, so that a cut glyph keeps its
      // shape: at scale 1, a box starting at -4 shows its column 4 at x = 0.
      const int box_column = (x - box.left_px) / scale;
      line[x] = ((bits >> (cell_width_px - 1 - box_column)) & 1U) != 0 ? ink : paper;
    }
  }
}

}  // namespace zorvane::window

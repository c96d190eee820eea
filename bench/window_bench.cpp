// The window's drawing: a whole picture and a blink change at twice the size, into memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/window/picture_drawing.hpp"
#include "picture_sequence.hpp"

namespace zorvane::bench {
namespace {

constexpr int width_px = 1440;
constexpr int height_px = 800;

// Two pictures that share neither glyph nor attribute are drawn in turn, so each timed draw after
// the first finds every cell changed.
void BM_WindowWholePictureAt2x(benchmark::State& state) {
  // The drawing is handed a bare pointer into this vector, which must keep its size and outlive
  // the draws.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_px) * height_px);
  window::PictureDrawing drawing;
  drawing.retarget(window::PixelTarget{pixels.data(), width_px, width_px, height_px}, {});
  const Cells blocks = filled(219, 0x1F);
  const Cells blanks = filled(' ', 0x70);
  bool blank = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(drawing.draw(blank ? blanks : blocks, BlinkPhase::shown).size());
    blank = !blank;
  }
}
BENCHMARK(BM_WindowWholePictureAt2x);

void BM_WindowBlinkChangeAt2x(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_px) * height_px);
  window::PictureDrawing drawing;
  drawing.retarget(window::PixelTarget{pixels.data(), width_px, width_px, height_px}, {});
  Cells cells = filled(' ', 0x10);
  for (int column = 30; column < 52; ++column) {
    cells.at(12, column) = Cell{'#', 0x9E};
  }
  // Drawn once untimed, so that the timed loop starts from a complete picture in the shown phase.
  drawing.draw(cells, BlinkPhase::shown);
  bool hidden = false;
  for (auto _ : state) {
    // Flipped before the draw, so the first timed one is already a change, to hidden, and no phase
    // is drawn twice running.
    hidden = !hidden;
    benchmark::DoNotOptimize(
        drawing.draw(cells, hidden ? BlinkPhase::hidden : BlinkPhase::shown).size());
  }
}
BENCHMARK(BM_WindowBlinkChangeAt2x);

}  // namespace
}  // namespace zorvane::bench

#include <benchmark/benchmark.h>

#include <string>

#include "console/simulated_platform.hpp"
#include "screens/screens.hpp"
#include "tests/support/scripted_run.hpp"

namespace zorvane {
namespace {

void BM_PrintText80(benchmark::State& state) {
  SimulatedPlatform sim;
  Console& console = sim.console();
  console.reset_view();
  const std::string row(80, ' ');
  for (auto _ : state) {
    console.set_color(15, 9);
    console.locate(10, 1);
    console.print_text(row);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_PrintText80);

// A shadow line: one locate and one single-glyph write per cell, as the dialogs draw them.
void BM_ShadowLineOf59Glyphs(benchmark::State& state) {
  SimulatedPlatform sim;
  Console& console = sim.console();
  console.reset_view();
  const Text block = Console::glyph(219);
  for (auto _ : state) {
    console.set_color(15, 15);
    for (int k = 1; k <= 59; ++k) {
      console.locate(16, 10 + k);
      console.print_text(block);
    }
  }
  state.SetItemsProcessed(state.iterations() * 59);
}
BENCHMARK(BM_ShadowLineOf59Glyphs);

void BM_ScrollOnRow25(benchmark::State& state) {
  SimulatedPlatform sim;
  Console& console = sim.console();
  console.reset_view();
  for (auto _ : state) {
    console.locate(25, 1);
    console.print_line("");
  }
}
BENCHMARK(BM_ScrollOnRow25);

// The full-screen picture of the make menu: frame, buttons, status panel and menu.
void BM_FullScreenPicture(benchmark::State& state) {
  SimulatedPlatform sim;
  Console& console = sim.console();
  console.reset_view();
  for (auto _ : state) {
    draw_main_frame(console);
    draw_side_buttons(console);
    clear_work_area(console);
    draw_status_panel(console);
    show_manufacturer_menu(console);  // its pause is virtual: no time passes
  }
}
BENCHMARK(BM_FullScreenPicture);

// The whole start-up and one programming sequence of every make, in virtual time.
void BM_StartUpAndSixSequences(benchmark::State& state) {
  for (auto _ : state) {
    testing::ScriptedRun run = testing::ScriptedRun::typing(
        "\rx"
        "Pxxxxx"
        "Mxxxxx"
        "Nxxxxx"
        "Txxxxx"
        "Ixxxxx"
        "Exxxxx"
        "Q");
    run.keep(testing::Pictures::not_kept);
    benchmark::DoNotOptimize(run.run());
  }
}
BENCHMARK(BM_StartUpAndSixSequences)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvane

// What the terminal front end costs: bytes and CPU per picture for a whole repaint, for the
// pictures of one programming sequence and for a blink change, in each colour mode; and the CPU
// used while the program waits ten seconds for a key in a pseudo-terminal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/steady_clock.hpp"
#include "console/terminal/picture_writer.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "picture_sequence.hpp"
#include "tests/harness/process_cpu.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane {
namespace {

using terminal::ColorMode;
using terminal::PictureWriter;

// The pictures of a run in virtual time: the splash waiting for its key (its warning blinks), the
// make menu, and every picture shown from the Motorola choice back to the make menu.
const bench::MotorolaRun& recorded_run() {
  static const bench::MotorolaRun run = bench::motorola_run(bench::Polls::counted);
  return run;
}

constexpr std::size_t largest_frame_bytes = 65536;

ColorMode mode_of(const benchmark::State& state) { return static_cast<ColorMode>(state.range(0)); }

void name_modes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("mode")
      ->Arg(static_cast<int>(ColorMode::ansi16))
      ->Arg(static_cast<int>(ColorMode::indexed256))
      ->Arg(static_cast<int>(ColorMode::direct_rgb));
}

// The make menu drawn whole on a cleared screen, as at start-up, after a resize or a stop.
void terminal_full_repaint(benchmark::State& state) {
  PictureWriter writer(mode_of(state));
  std::string frame;
  frame.reserve(largest_frame_bytes);
  while (state.KeepRunning()) {
    writer.forget_screen();
    frame.clear();
    writer.write_frame(recorded_run().menu, BlinkPhase::shown, frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_picture"] = static_cast<double>(frame.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(terminal_full_repaint)->Apply(name_modes);

// The pictures of one Motorola sequence, each written as the difference from the one before;
// the sequence ends at the make menu where it began, so the run goes round and round.
void terminal_programming_sequence(benchmark::State& state) {
  const std::vector<Cells>& pictures = recorded_run().sequence;
  PictureWriter writer(mode_of(state));
  std::string frame;
  frame.reserve(largest_frame_bytes);
  writer.write_frame(recorded_run().menu, BlinkPhase::shown, frame);
  std::size_t bytes = 0;
  while (state.KeepRunning()) {
    for (const Cells& picture : pictures) {
      frame.clear();
      writer.write_frame(picture, BlinkPhase::shown, frame);
      bytes += frame.size();
    }
  }
  const auto pictures_written = static_cast<double>(state.iterations() * pictures.size());
  state.counters["pictures"] = static_cast<double>(pictures.size());
  state.counters["bytes_per_sequence"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / pictures_written;
  state.SetItemsProcessed(static_cast<std::int64_t>(pictures_written));
}
BENCHMARK(terminal_programming_sequence)->Apply(name_modes);

// One change of the blinking cells: the splash's warning shown, then hidden.
void terminal_blink_change(benchmark::State& state) {
  PictureWriter writer(mode_of(state));
  std::string frame;
  frame.reserve(largest_frame_bytes);
  writer.write_frame(recorded_run().splash, BlinkPhase::shown, frame);
  BlinkPhase phase = BlinkPhase::shown;
  while (state.KeepRunning()) {
    phase = phase == BlinkPhase::shown ? BlinkPhase::hidden : BlinkPhase::shown;
    frame.clear();
    writer.write_frame(recorded_run().splash, phase, frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_picture"] = static_cast<double>(frame.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(terminal_blink_change)->Apply(name_modes);

// The program waits for a key for ten seconds on a picture that blinks (the splash) or that does
// not (the make menu). Without blinking cells nothing wakes it; with them, a toggle every five
// ticks.
void terminal_wait_ten_seconds_for_a_key(benchmark::State& state) {
  const bool blinking = state.range(0) != 0;
  // The device attributes query answered as a terminal would.
  harness::ReadPseudoTerminal pty(harness::LineMode::cooked, {{"\x1b[c", "\x1b[?62;22c"}});
  const SteadyClock clock;
  const std::unique_ptr<TerminalPlatform> platform = TerminalPlatform::open(
      clock, TerminalPlatform::Connection{
                 {pty.terminal_fd(), pty.terminal_fd()}, "xterm-256color", "truecolor"});
  if (!platform) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  platform->show(blinking ? recorded_run().splash : recorded_run().menu);
  pty.wait_until_read();
  double cpu_ms = 0;
  std::size_t bytes = 0;
  while (state.KeepRunning()) {
    const std::size_t bytes_before = pty.bytes_read();
    const std::chrono::nanoseconds cpu_before = harness::this_thread_cpu_time();
    platform->next_key_down(
        Wait{WaitPurpose::pause, clock.now() + TimerCycles{timer_hz * 10}, 182});
    cpu_ms = harness::in_milliseconds(harness::this_thread_cpu_time() - cpu_before);
    bytes = pty.bytes_read() - bytes_before;
  }
  state.counters["cpu_ms"] = cpu_ms;
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(terminal_wait_ten_seconds_for_a_key)
    ->ArgName("blinking")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvane

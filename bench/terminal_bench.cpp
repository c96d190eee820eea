// What the terminal front end costs: bytes and CPU per picture for a whole repaint, for the
// pictures of one programming sequence and for a blink change, in each colour mode; and the CPU
// used while the program waits ten seconds for a key in a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/steady_clock.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/picture_writer.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "recorded_run.hpp"

namespace zorvane {
namespace {

using bench::recorded_run;
using terminal::ColorMode;
using terminal::PictureWriter;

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

// The key decoder taking what a user types, per byte.
void terminal_key_decoder(benchmark::State& state) {
  terminal::KeyDecoder decoder(terminal::KeyDialect::xterm);
  terminal::DecodedInputs inputs;
  for (auto _ : state) {
    inputs.clear();
    decoder.feed(bench::typed_bytes, inputs);
    benchmark::DoNotOptimize(inputs.data());
  }
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * bench::typed_bytes.size()));
}
BENCHMARK(terminal_key_decoder);

// The terminal side of a pseudo-terminal whose other side is read by a thread, counting the bytes
// and answering the device attributes query as a terminal would.
class AnsweringPseudoTerminal {
 public:
  AnsweringPseudoTerminal() {
    winsize size{};
    size.ws_row = screen_rows;
    size.ws_col = screen_columns;
    openpty(&controller_, &terminal_, nullptr, nullptr, &size);
    reader_ = std::thread([this] { read_and_answer(); });
  }
  AnsweringPseudoTerminal(const AnsweringPseudoTerminal&) = delete;
  AnsweringPseudoTerminal& operator=(const AnsweringPseudoTerminal&) = delete;
  AnsweringPseudoTerminal(AnsweringPseudoTerminal&&) = delete;
  AnsweringPseudoTerminal& operator=(AnsweringPseudoTerminal&&) = delete;
  ~AnsweringPseudoTerminal() {
    stop_ = true;
    reader_.join();
    close(terminal_);
    close(controller_);
  }

  [[nodiscard]] int terminal_fd() const { return terminal_; }
  [[nodiscard]] std::size_t bytes_read() const { return bytes_read_; }

  // Until the reader has taken everything written so far.
  void wait_until_read() const {
    int waiting = 1;
    while (waiting > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ioctl(controller_, FIONREAD, &waiting);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  void read_and_answer() {
    constexpr std::string_view query = "\x1b[c";
    constexpr std::string_view answer = "\x1b[?62;22c";
    std::array<char, 65536> bytes{};
    while (!stop_) {
      struct pollfd ready {};
      ready.fd = controller_;
      ready.events = POLLIN;
      if (poll(&ready, 1, 50) <= 0) {
        continue;
      }
      const ssize_t count = read(controller_, bytes.data(), bytes.size());
      if (count <= 0) {
        return;
      }
      bytes_read_ += static_cast<std::size_t>(count);
      if (std::string_view(bytes.data(), static_cast<std::size_t>(count)).find(query) !=
          std::string_view::npos) {
        [[maybe_unused]] const ssize_t written = write(controller_, answer.data(), answer.size());
      }
    }
  }

  int controller_ = -1;
  int terminal_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_read_{0};
  std::thread reader_;
};

double thread_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The program waits for a key for ten seconds on a picture that blinks (the splash) or that does
// not (the make menu). Without blinking cells nothing wakes it; with them, a toggle every five
// ticks.
void terminal_wait_ten_seconds_for_a_key(benchmark::State& state) {
  const bool blinking = state.range(0) != 0;
  AnsweringPseudoTerminal pty;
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
    const double cpu_before = thread_cpu_ms();
    platform->next_key_down(
        Wait{WaitPurpose::pause, clock.now() + TimerCycles{timer_hz * 10}, 182});
    cpu_ms = thread_cpu_ms() - cpu_before;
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

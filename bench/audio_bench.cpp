// What a second of tone costs to render, as the device's callback renders it: in buffers of
// 256 samples at 48 kHz.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/audio/tone_schedule.hpp"
#include "console/console.hpp"

namespace zorvane {
namespace {

constexpr int rate_hz = 48000;
constexpr std::size_t buffer_samples = 256;

void render_one_second(benchmark::State& state, int frequency_hz) {
  const Tone tone = tone_command(frequency_hz, 7).tone;
  std::vector<float> buffer(buffer_samples);
  for ([[maybe_unused]] auto _ : state) {
    ToneSchedule schedule(rate_hz, rate_hz / 2);
    for (std::size_t rendered = 0; rendered < rate_hz; rendered += buffer_samples) {
      if (schedule.samples_left() == 0) {
        schedule.queue(tone);
      }
      schedule.render(buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * rate_hz);
}

void render_second_of_3000_hz(benchmark::State& state) { render_one_second(state, 3000); }
void render_second_of_40_hz(benchmark::State& state) { render_one_second(state, 40); }

// Silence after a tone, before the device comes to rest.
void render_second_of_silence(benchmark::State& state) {
  std::vector<float> buffer(buffer_samples);
  for ([[maybe_unused]] auto _ : state) {
    ToneSchedule schedule(rate_hz, rate_hz / 2);
    for (std::size_t rendered = 0; rendered < rate_hz; rendered += buffer_samples) {
      schedule.render(buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * rate_hz);
}

BENCHMARK(render_second_of_3000_hz);
BENCHMARK(render_second_of_40_hz);
BENCHMARK(render_second_of_silence);

}  // namespace
}  // namespace zorvane

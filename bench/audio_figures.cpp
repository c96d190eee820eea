#include "audio_figures.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/tone_device.hpp"
#include "console/console.hpp"
#include "console/steady_clock.hpp"
#include "tests/harness/platform_stand_ins.hpp"
#include "tests/harness/process_cpu.hpp"

namespace zorvane::bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

double ms_between(steady_clock::time_point from, steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Spread {
  double lowest = 1e9;
  double highest = 0;
  double sum = 0;
  int count = 0;
  void add(double value) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    sum += value;
    ++count;
  }
  [[nodiscard]] double mean() const { return count == 0 ? 0.0 : sum / count; }
};

// Waits until no tone sounds and the device has come to rest, as it has whenever the program
// sounds a tone: its tones come seconds apart.
void let_the_device_rest(const AudioDeviceTonePlayer& player) {
  while (!player.resting()) {
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// The help splash's two beeps as the program sounds them: the time from the first tone's
// return to the second's, which is how long the program waits for the first beep.
Spread splash_waits(AudioDeviceTonePlayer& player, const SteadyClock& clock, int runs) {
  harness::BlankDisplay display;
  harness::NoKeysInRealTime keys(clock);
  harness::ThrowingExit exit;
  Console console(Platform{display, keys, clock, player, exit});
  Spread waits;
  for (int run = 0; run < runs; ++run) {
    let_the_device_rest(player);
    console.tone(2000, 2);
    const steady_clock::time_point first = steady_clock::now();
    console.tone(3000, 3);
    waits.add(ms_between(first, steady_clock::now()));
  }
  return waits;
}

// From the call that starts a tone on silence to the moment the device takes the buffer that
// holds its first sample, plus where in that buffer the tone begins (after the lead of a device
// woken from rest), plus one buffer's length for the device to play what it holds before.
Spread start_latencies(AudioDeviceTonePlayer& player, int runs) {
  const Tone beep = tone_command(2000, 2).tone;
  const double buffer_ms = 1e3 * player.buffer_samples() / player.rate_hz();
  const double lead_ms =
      std::chrono::duration<double, std::milli>(to_nanoseconds(AudioDeviceTonePlayer::wake_lead))
          .count();
  Spread latencies;
  for (int run = 0; run < runs; ++run) {
    let_the_device_rest(player);
    const std::int64_t taken = player.samples_taken();
    const bool woken = player.resting();
    const steady_clock::time_point called = steady_clock::now();
    player.queue(beep);
    while (player.samples_taken() == taken) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    latencies.add(ms_between(called, steady_clock::now()) + (woken ? lead_ms : 0.0) + buffer_ms);
  }
  return latencies;
}

double idle_cpu_ms_per_second(AudioDeviceTonePlayer& player) {
  player.queue(tone_command(2000, 2).tone);
  let_the_device_rest(player);
  constexpr int seconds = 5;
  const std::chrono::nanoseconds before = harness::this_process_cpu_time();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return harness::in_milliseconds(harness::this_process_cpu_time() - before) / seconds;
}

void print_splash_row(const char* device, const Spread& waits) {
  std::printf("| wait between the splash's beeps (113.3 ms), %s, %d runs | %.1f to %.1f ms |\n",
              device, waits.count, waits.lowest, waits.highest);
}

void print_disk_driver_figures() {
  const char* const saved_driver = std::getenv("SDL_AUDIODRIVER");
  const std::string driver = saved_driver != nullptr ? saved_driver : "";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  {
    const SteadyClock clock;
    const std::unique_ptr<AudioDeviceTonePlayer> player = AudioDeviceTonePlayer::open(clock);
    if (player) {
      print_splash_row("SDL disk driver", splash_waits(*player, clock, 5));
    }
  }
  if (saved_driver != nullptr) {
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
}

}  // namespace

void print_audio_figures() {
  std::printf("| tones on an audio device | measured |\n| --- | ---: |\n");
  print_disk_driver_figures();
  const SteadyClock clock;
  const std::unique_ptr<AudioDeviceTonePlayer> player = AudioDeviceTonePlayer::open(clock);
  if (!player) {
    std::printf("\nNo audio device opened here: the tones are kept in silence.\n\n");
    return;
  }
  print_splash_row("default device", splash_waits(*player, clock, 5));
  const Spread latencies = start_latencies(*player, 10);
  std::printf(
      "| tone start on silence, device buffer (%.1f ms) included | %.1f ms (%.1f to %.1f) |\n",
      1e3 * player->buffer_samples() / player->rate_hz(), latencies.mean(), latencies.lowest,
      latencies.highest);
  std::printf("| CPU of the open device while no tone sounds | %.3f ms a second |\n\n",
              idle_cpu_ms_per_second(*player));
}

}  // namespace zorvane::bench

#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace zorvane {

// The PC's programmable interval timer runs from a 1193182 Hz crystal; every time base of the
// console (the 18.2 Hz tick, the speaker's pitch, a tone's length) is a whole number of its cycles.
inline constexpr std::int64_t timer_hz = 1193182;

// The BIOS clock ticks once every 65536 timer cycles: about 18.2 Hz, 54.9 ms a tick.
inline constexpr std::int64_t cycles_per_tick = 65536;

// Tone lengths are counted in periods of 2048 timer cycles (1.716 ms).
inline constexpr std::int64_t cycles_per_tone_period = 2048;

// The speaker divisor is computed from this figure, two short of the crystal, as the old
// runtime did; so 3000 Hz becomes divisor 397 and sounds at 3005.5 Hz.
inline constexpr std::int64_t speaker_divisor_base = 1193180;

// Time on every platform is counted in timer cycles since the platform started.
using TimerCycles = std::chrono::duration<std::int64_t, std::ratio<1, timer_hz>>;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<cycles_per_tick, timer_hz>>;
using Instant = TimerCycles;

// Converts a span of real time to timer cycles without overflowing on long runs.
constexpr TimerCycles to_timer_cycles(std::chrono::nanoseconds span) {
  constexpr std::int64_t ns_per_second = 1'000'000'000;
  const std::int64_t whole_seconds = span.count() / ns_per_second;
  const std::int64_t rest_ns = span.count() % ns_per_second;
  return TimerCycles{whole_seconds * timer_hz + rest_ns * timer_hz / ns_per_second};
}

constexpr std::chrono::nanoseconds to_nanoseconds(TimerCycles span) {
  constexpr std::int64_t ns_per_second = 1'000'000'000;
  const std::int64_t whole_seconds = span.count() / timer_hz;
  const std::int64_t rest_cycles = span.count() % timer_hz;
  return std::chrono::nanoseconds{whole_seconds * ns_per_second +
                                  rest_cycles * ns_per_second / timer_hz};
}

// The number of the tick that is under way at a given instant.
constexpr std::int64_t tick_number(Instant at) { return at.count() / cycles_per_tick; }

constexpr Instant start_of_tick(std::int64_t number) { return Instant{number * cycles_per_tick}; }

}  // namespace zorvane

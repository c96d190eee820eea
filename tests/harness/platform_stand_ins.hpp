#pragma once

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console/platform.hpp"
#include "console/steady_clock.hpp"

// Stand-ins for the parts of a platform that a test or a benchmark does not look at, for a
// Console on a real or a virtual clock.
namespace zorvane::harness {

// A clock that moves only when told.
class ManualClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override { return now_; }
  void advance(TimerCycles span) { now_ += span; }
  void set(Instant at) { now_ = at; }

 private:
  Instant now_{0};
};

class BlankDisplay final : public Display {
 public:
  void show(const Cells& /*cells*/) override {}
  void show_final(const Cells& /*cells*/, CursorPlace /*cursor*/) override {}
};

// Thrown by ThrowingExit: the program's end, back to the test that ran it.
struct ProgramEnded {
  int status = 0;
};

class ThrowingExit final : public ProgramExit {
 public:
  [[noreturn]] void end_program(int status) override { throw ProgramEnded{status}; }
};

// No key ever comes; a wait with a deadline lasts until that instant of the clock.
class NoKeysInVirtualTime final : public KeySource {
 public:
  explicit NoKeysInVirtualTime(ManualClock& clock) : clock_(clock) {}
  std::optional<KeyDown> next_key_down(const Wait& wait) override {
    if (!wait.deadline) {
      throw std::logic_error("the program waits for a key that never comes");
    }
    clock_.set(std::max(clock_.now(), *wait.deadline));
    return std::nullopt;
  }

 private:
  ManualClock& clock_;
};

// No key ever comes; a wait with a deadline sleeps until it.
class NoKeysInRealTime final : public KeySource {
 public:
  explicit NoKeysInRealTime(const SteadyClock& clock) : clock_(clock) {}
  std::optional<KeyDown> next_key_down(const Wait& wait) override {
    if (!wait.deadline) {
      throw std::logic_error("the program waits for a key that never comes");
    }
    std::this_thread::sleep_until(clock_.to_steady(*wait.deadline));
    return std::nullopt;
  }

 private:
  const SteadyClock& clock_;
};

}  // namespace zorvane::harness

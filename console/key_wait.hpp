#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "blink.hpp"
#include "cells.hpp"
#include "keys.hpp"
#include "pc_timing.hpp"
#include "platform.hpp"
#include "ring_buffer.hpp"

// The wait of every real platform, written once: take what has arrived, hand over the oldest
// key-down, show a blink change that fell due, end at the deadline, and otherwise sleep until the
// next moment that matters, watching the last stretch before a deadline instead of sleeping
// through it. A platform gives it only where its input comes from and how it sleeps.
namespace zorvane {

// What a sleep is cut short for. A deadline (a pause's tick, a tone's end) must never be
// overrun, so the sleep ends no later than asked. Any other moment (a blink change, a platform's
// own timeout) must not be woken for early, or the wait would spin until it comes.
enum class WakeFor : std::uint8_t { deadline, other };

// How long before a wait's own deadline the sleeping stops and the clock is watched: a timed
// sleep wakes up to a few hundred microseconds late.
inline constexpr TimerCycles deadline_watch{timer_hz / 2000};

// One sleep of the wait. A span of zero only looks at what has come in.
struct Sleep {
  std::optional<TimerCycles> span;  // none: until something comes in
  WakeFor wake_for = WakeFor::other;

  friend constexpr bool operator==(const Sleep&, const Sleep&) = default;
};

// The key-downs a platform has taken in and the console has not yet asked for, oldest first.
// When it is full an ordinary key-down that arrives is lost, as in the type-ahead queue, but a
// Ctrl+Break never is: it takes the place of the newest ordinary key-down, since the break
// ending matters more than any key of a burst.
class ArrivedKeyDowns {
 public:
  static constexpr std::size_t capacity = 256;

  void push(const KeyDown& key_down);
  std::optional<KeyDown> pop() { return items_.pop(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  [[nodiscard]] std::size_t size() const { return items_.size(); }

 private:
  RingBuffer<KeyDown, capacity> items_;
};

// Whether a wait asks only for what has already arrived, without sleeping at all.
constexpr bool takes_only_arrived(const Wait& wait, Instant now) {
  return wait.purpose == WaitPurpose::poll || (wait.deadline && *wait.deadline <= now);
}

// What a real platform gives the wait. All of it is called on the waiting thread; input that a
// platform takes on another thread (a network reader) is kept under a lock there and must end a
// sleep that is under way, or keep one from beginning (KeyDownInbox does both).
class WaitPlatform {
 public:
  // Takes in what has come since the last look (bytes, events, signals, timeouts run out) and
  // hands its key-downs to KeyWait::arrive.
  virtual void take_arrived() = 0;
  // The platform's own next moment to look, woken for as WakeFor::other; none when it has none.
  [[nodiscard]] virtual std::optional<Instant> own_wake() const = 0;
  // Sleeps until something comes in or the span has passed. A deadline's span already stops
  // short of the deadline by deadline_watch: a coarse unit rounds it down. Any other span
  // rounds up. Ending early does no harm: the wait looks and sleeps again.
  virtual void sleep(const Sleep& sleep) = 0;
  // Shows the picture again, in the blink phase that has just come (KeyWait::blink_phase).
  virtual void show_blink_phase() = 0;

 protected:
  WaitPlatform() = default;
  WaitPlatform(const WaitPlatform&) = default;
  WaitPlatform& operator=(const WaitPlatform&) = default;
  WaitPlatform(WaitPlatform&&) = default;
  WaitPlatform& operator=(WaitPlatform&&) = default;
  ~WaitPlatform() = default;
};

// The arrived key-downs and the blink rhythm of one real platform, and its KeySource's wait.
class KeyWait {
 public:
  explicit KeyWait(const Clock& clock) : clock_(clock) {}

  // A key-down the platform has taken in; on the waiting thread only.
  void arrive(const KeyDown& key_down) { arrived_.push(key_down); }

  // The display shows this picture: blinking starts or stops with it.
  void picture_shown(const Cells& cells);
  // The display shows a picture whose cells do not blink, whatever their attributes say.
  void blink_stopped();
  [[nodiscard]] BlinkPhase blink_phase() const { return blink_.phase(); }

  // KeySource::next_key_down on a real platform.
  std::optional<KeyDown> next_key_down(const Wait& wait, WaitPlatform& platform);

 private:
  [[nodiscard]] std::optional<Instant> next_wake(const Wait& wait,
                                                 const WaitPlatform& platform) const;
  [[nodiscard]] Sleep sleep_until(std::optional<Instant> wake, const Wait& wait, Instant now) const;

  const Clock& clock_;
  ArrivedKeyDowns arrived_;
  BlinkTimer blink_;
};

}  // namespace zorvane

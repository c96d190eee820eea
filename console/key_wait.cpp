#include "key_wait.hpp"

#include <algorithm>

namespace zorvane {

void ArrivedKeyDowns::push(const KeyDown& key_down) {
  if (items_.push(key_down) || !key_down.is_ctrl_break()) {
    return;
  }
  if (items_.drop_newest([](const KeyDown& kept) { return !kept.is_ctrl_break(); })) {
    items_.push(key_down);
  }
  // A buffer full of breaks already ends the program as this one would.
}

void KeyWait::picture_shown(const Cells& cells) {
  blink_.picture_shown(blinking_of(cells), clock_.now());
}

void KeyWait::blink_stopped() { blink_.picture_shown(Blinking::none, clock_.now()); }

std::optional<KeyDown> KeyWait::next_key_down(const Wait& wait, WaitPlatform& platform) {
  const bool only_arrived = takes_only_arrived(wait, clock_.now());
  while (true) {
    platform.take_arrived();
    if (const std::optional<KeyDown> key_down = arrived_.pop()) {
      return key_down;
    }
    if (only_arrived) {
      return std::nullopt;
    }
    const Instant now = clock_.now();
    // A toggle that fell due shows before a deadline that passed meanwhile ends the wait, so
    // that every wait longer than a phase blinks, however late the program was woken.
    if (blink_.toggle_if_due(now)) {
      platform.show_blink_phase();
      continue;
    }
    if (wait.deadline && now >= *wait.deadline) {
      return std::nullopt;
    }
    platform.sleep(sleep_until(next_wake(wait, platform), wait, now));
  }
}

std::optional<Instant> KeyWait::next_wake(const Wait& wait, const WaitPlatform& platform) const {
  std::optional<Instant> wake = wait.deadline;
  const auto earlier = [&wake](std::optional<Instant> at) {
    if (at) {
      wake = wake ? std::min(*wake, *at) : *at;
    }
  };
  earlier(blink_.next_toggle());
  earlier(platform.own_wake());
  return wake;
}

Sleep KeyWait::sleep_until(std::optional<Instant> wake, const Wait& wait, Instant now) const {
  if (!wake) {
    return Sleep{std::nullopt, WakeFor::other};
  }
  const TimerCycles left = *wake - now;
  if (wake != wait.deadline) {
    return Sleep{std::max(left, TimerCycles::zero()), WakeFor::other};
  }
  // The kernel wakes a timed sleep up to a few hundred microseconds late; the last stretch
  // before a deadline is watched with looks that do not sleep, so that no pause overruns it.
  return Sleep{std::max(left - deadline_watch, TimerCycles::zero()), WakeFor::deadline};
}

}  // namespace zorvane

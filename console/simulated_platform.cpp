/*
 * Runs a program against a console on virtual time, which waits move forward to the next scheduled
 * key-down or to their deadline. The program's waits arrive in next_key_down, and whatever stops
 * it early travels as an exception to run(), which turns it into an outcome. Tones are timed by
 * tone_timing_ and logged in tones_, so each tone operation has to keep the two in step.
 */
#include "simulated_platform.hpp"

#include <algorithm>

namespace zorvane {

namespace {

// Thrown through the program's own frames to get back to run(); nothing in the program
// catches exceptions, so these reach it untouched.
struct ProgramEnded {
  int status;
};
struct NothingMoreToCome {};
struct VirtualTimeUp {};

}  // namespace

SimulatedPlatform::SimulatedPlatform() : console_(platform()) {}

void SimulatedPlatform::key_down_at(Instant at, KeyDown key_down) {
  scheduled_.emplace(at, key_down);
}

void SimulatedPlatform::clear_logs() {
  pauses_.clear();
  tones_.clear();
}

SimulatedPlatform::RunResult SimulatedPlatform::run(const std::function<void(Console&)>& program) {
  try {
    program(console_);
  } catch (const ProgramEnded& ended) {
    return {Outcome::ended, ended.status};
  } catch (const NothingMoreToCome&) {
    return {Outcome::waiting_for_key, 0};
  } catch (const VirtualTimeUp&) {
    return {Outcome::out_of_time, 0};
  }
  // A program that returns by itself is reported in the same way as one left waiting for a key.
  return {Outcome::waiting_for_key, 0};
}

void SimulatedPlatform::show(const Cells& cells) {
  shown_ = cells;
  cursor_visible_ = false;
  if (on_show_) {
    on_show_(cells);
  }
}

void SimulatedPlatform::show_final(const Cells& cells, CursorPlace cursor) {
  shown_ = cells;
  cursor_visible_ = true;
  cursor_ = cursor;
}

std::optional<KeyDown> SimulatedPlatform::take_scheduled_until(Instant until) {
  const auto next = scheduled_.begin();
  if (next == scheduled_.end() || next->first > until) {
    return std::nullopt;
  }
  const KeyDown key_down = next->second;
  // A key-down dated before now_ is handed over without turning the clock back.
  now_ = std::max(now_, next->first);
  scheduled_.erase(next);
  return key_down;
}

std::optional<KeyDown> SimulatedPlatform::next_key_down(const Wait& wait) {
  if (wait.purpose == WaitPurpose::poll) {
    return take_scheduled_until(now_);
  }
  const Instant start = now_;
  if (on_wait_) {
    on_wait_(WaitPoint{wait.purpose, now_, wait.deadline});
  }
  // Checked after the hook has run, so a key-down that the hook schedules still counts.
  if (!wait.deadline && scheduled_.empty()) {
    throw NothingMoreToCome{};
  }
  // Without a deadline the schedule is not empty here, so a key-down is found and now_ never jumps
  // to Instant::max().
  const Instant until = wait.deadline.value_or(Instant::max());
  std::optional<KeyDown> key_down = take_scheduled_until(until);
  if (!key_down) {
    now_ = std::max(now_, until);
  }
  // Logged before the time limit is checked, so the pause that crosses it is recorded too.
  if (wait.purpose == WaitPurpose::pause) {
    record_pause(wait, start);
  }
  if (now_.count() > time_limit.count()) {
    throw VirtualTimeUp{};
  }
  return key_down;
}

void SimulatedPlatform::record_pause(const Wait& wait, Instant start) {
  pauses_.push_back(PauseRecord{start, wait.pause_ticks, wait.deadline.value_or(now_), now_});
}

void SimulatedPlatform::queue(const Tone& tone) {
  // Worked out before the tone is queued, since queuing moves last_end() to the new tone's end.
  const Instant start = std::max(tone_timing_.last_end(), now_);
  tone_timing_.queue(tone);
  tones_.push_back(ToneRecord{tone, start, tone_timing_.last_end()});
}

TimerCycles SimulatedPlatform::time_until_queued_starts() const {
  return tone_timing_.time_until_queued_starts();
}

// A queued tone that has begun is cut now; one that has not leaves no record.
void SimulatedPlatform::withdraw_queued() {
  // Read first, because withdrawing clears it.
  const std::optional<Instant> queued_start = tone_timing_.queued_start();
  tone_timing_.withdraw_queued();
  // The log can be empty while a tone is queued, if clear_logs ran in between.
  if (!queued_start || tones_.empty()) {
    return;
  }
  if (*queued_start < now_) {
    tones_.back().end = tone_timing_.last_end();
  } else {
    tones_.pop_back();
  }
}

// A tone that has not begun never sounded and leaves no record.
void SimulatedPlatform::stop() {
  tone_timing_.stop();
  // A tone starting exactly now is kept, and the loop below gives it zero length.
  std::erase_if(tones_, [this](const ToneRecord& record) { return record.start > now_; });
  for (ToneRecord& record : tones_) {
    record.end = std::min(record.end, now_);
  }
}

void SimulatedPlatform::end_program(int status) { throw ProgramEnded{status}; }

}  // namespace zorvane

/*
 * Plays scripted key-downs into a simulated console and records the pictures of a run. The
 * platform calls back at each wait: the wait is recorded, the script's key-downs for it are
 * scheduled, and then the test's hook runs. Two counters, one for key waits and one for pauses,
 * pick the script entry, so an entry must be in place before its wait comes. Neither the counters
 * nor the recorded pictures are reset by a run.
 */
#include "scripted_run.hpp"

#include <algorithm>

#include "flow/program.hpp"

namespace zorvane::testing {

namespace {

constexpr TimerCycles one_tick{cycles_per_tick};

}  // namespace

ScriptedRun::ScriptedRun() {
  // Both callbacks hold this object's address, which is why it can be neither copied nor moved.
  platform_.on_wait([this](const SimulatedPlatform::WaitPoint& wait) { answer(wait); });
  platform_.on_show([this](const Cells& cells) {
    if (pictures_ == Pictures::kept) {
      shows_.push_back(ShowSnapshot{platform_.now(), cells});
    }
  });
}

ScriptedRun::ScriptedRun(const std::vector<KeyEvent>& keys) : ScriptedRun() {
  for (const KeyEvent key : keys) {
    key_waits_script_.push_back({KeyDown::of(key)});
  }
}

ScriptedRun ScriptedRun::typing(std::string_view keys) {
  std::vector<KeyEvent> events;
  for (const char key : keys) {
    events.push_back(SimulatedPlatform::character(key));
  }
  // Returned as a temporary: a named local would need the deleted move constructor.
  return ScriptedRun(events);
}

void ScriptedRun::at_key_wait(std::size_t key_wait, std::vector<KeyDown> key_downs) {
  if (key_waits_script_.size() <= key_wait) {
    // The waits skipped over get empty lists, which count as unscripted: setting wait 3 first
    // leaves 0 to 2 to keys_after_script_.
    key_waits_script_.resize(key_wait + 1);
  }
  key_waits_script_[key_wait] = std::move(key_downs);
}

void ScriptedRun::typed_at_key_wait(std::size_t key_wait, std::string_view keys) {
  std::vector<KeyDown> key_downs;
  for (const char key : keys) {
    key_downs.push_back(KeyDown::of(SimulatedPlatform::character(key)));
  }
  at_key_wait(key_wait, std::move(key_downs));
}

void ScriptedRun::into_pause(std::size_t pause, std::int64_t ticks, KeyDown key_down) {
  pause_presses_.push_back(PausePress{pause, ticks, key_down});
}

SimulatedPlatform::RunResult ScriptedRun::run() { return platform_.run(run_program); }

SimulatedPlatform::RunResult ScriptedRun::run(const std::function<void(Console&)>& program) {
  return platform_.run(program);
}

std::vector<Cells> ScriptedRun::key_waits() const { return pictures_at({WaitPurpose::key_event}); }

std::vector<Cells> ScriptedRun::pictures_at(std::initializer_list<WaitPurpose> purposes) const {
  std::vector<Cells> pictures;
  for (const WaitSnapshot& wait : waits_) {
    if (std::find(purposes.begin(), purposes.end(), wait.purpose) != purposes.end()) {
      pictures.push_back(wait.cells);
    }
  }
  return pictures;
}

void ScriptedRun::answer(const SimulatedPlatform::WaitPoint& wait) {
  if (pictures_ == Pictures::kept) {
    waits_.push_back(WaitSnapshot{wait.purpose, wait.now, platform_.shown()});
  }
  // Taken before the counters go up, so the first pause after two key waits reports 2 and 0.
  const WaitContext context{wait.purpose, wait.now, key_waits_seen_, pauses_seen_};
  if (wait.purpose == WaitPurpose::key_event) {
    press_at_key_wait(wait.now);
    ++key_waits_seen_;
  } else if (wait.purpose == WaitPurpose::pause) {
    press_into_pause(wait.now);
    ++pauses_seen_;
  }
  if (hook_) {
    hook_(context);
  }
}

void ScriptedRun::press_at_key_wait(Instant now) {
  // An empty entry falls through to keys_after_script_ just as a missing one does.
  if (key_waits_seen_ < key_waits_script_.size() && !key_waits_script_[key_waits_seen_].empty()) {
    for (const KeyDown& key_down : key_waits_script_[key_waits_seen_]) {
      platform_.key_down_at(now, key_down);
    }
    return;
  }
  if (keys_after_script_) {
    if (const std::optional<KeyEvent> key = keys_after_script_(key_waits_seen_)) {
      platform_.key_at(now, *key);
    }
  }
}

void ScriptedRun::press_into_pause(Instant start) {
  for (const PausePress& press : pause_presses_) {
    if (press.pause == pauses_seen_) {
      platform_.key_down_at(start + press.ticks * one_tick, press.key_down);
    }
  }
}

std::vector<ExpectedPicture> expected_pictures(const std::string& typed,
                                               const std::vector<std::string>& key_names) {
  ScriptedRun run = ScriptedRun::typing(typed);
  run.run();
  std::vector<ExpectedPicture> pictures;
  std::size_t next_key = 0;
  for (const WaitSnapshot& wait : run.waits()) {
    if (pictures.empty() || !(pictures.back().cells == wait.cells)) {
      pictures.push_back(ExpectedPicture{wait.cells, {}});
    }
    // The n-th key wait takes the n-th name, even when its picture equals the one before and was
    // merged into it. Pauses take no name, and key waits beyond the last name add none.
    if (wait.purpose == WaitPurpose::key_event && next_key < key_names.size()) {
      pictures.back().keys.push_back(key_names[next_key++]);
    }
  }
  return pictures;
}

}  // namespace zorvane::testing

#include "scripted_run.hpp"

#include "flow/program.hpp"

namespace zorvane::testing {

ScriptedRun::ScriptedRun(std::vector<KeyEvent> keys) : keys_(std::move(keys)) {
  platform_.on_wait([this](const SimulatedPlatform::WaitPoint& wait) {
    waits_.push_back(WaitSnapshot{wait.purpose, wait.now, platform_.shown()});
    if (wait.purpose == WaitPurpose::key_event && next_key_ < keys_.size()) {
      platform_.key_at(wait.now, keys_[next_key_++]);
    }
  });
}

ScriptedRun ScriptedRun::typing(const std::string& keys) {
  std::vector<KeyEvent> events;
  for (const char key : keys) {
    events.push_back(SimulatedPlatform::character(key));
  }
  return ScriptedRun(std::move(events));
}

SimulatedPlatform::RunResult ScriptedRun::run() { return platform_.run(run_program); }

std::vector<Cells> ScriptedRun::key_waits() const {
  std::vector<Cells> pictures;
  for (const WaitSnapshot& wait : waits_) {
    if (wait.purpose == WaitPurpose::key_event) {
      pictures.push_back(wait.cells);
    }
  }
  return pictures;
}

}  // namespace zorvane::testing

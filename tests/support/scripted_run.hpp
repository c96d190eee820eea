#pragma once

#include <string>
#include <vector>

#include "console/simulated_platform.hpp"

namespace zorvane::testing {

// The picture and the moment of one wait of the program.
struct WaitSnapshot {
  WaitPurpose purpose = WaitPurpose::key_event;
  Instant at;
  Cells cells;
};

// Runs the whole program in virtual time, answering each wait for a key with the next key of a
// script (none left: the run stops there) and keeping the picture at every wait.
class ScriptedRun {
 public:
  explicit ScriptedRun(std::vector<KeyEvent> keys);
  // The characters of the text, one key each.
  static ScriptedRun typing(const std::string& keys);
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  SimulatedPlatform::RunResult run();

  [[nodiscard]] const std::vector<WaitSnapshot>& waits() const { return waits_; }
  // The pictures at the waits for a key only, in order.
  [[nodiscard]] std::vector<Cells> key_waits() const;
  SimulatedPlatform& platform() { return platform_; }

 private:
  SimulatedPlatform platform_;
  std::vector<KeyEvent> keys_;
  std::size_t next_key_ = 0;
  std::vector<WaitSnapshot> waits_;
};

}  // namespace zorvane::testing

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/simulated_platform.hpp"
#include "tests/support/scripted_run.hpp"

// The program run on the simulated console with the keys of a test script: the pictures it
// passes through, at every look at the keyboard, and the point in those pictures at which each
// key of the script arrived. The real program in the terminal must pass through the same
// pictures in the same order.
namespace zorvane::e2e {

// One thing the operator does: what the console gets, and what the terminal sends for it.
struct Press {
  KeyDown key_down;
  std::string bytes;
  bool as_interrupt = false;  // Ctrl+Break, arriving as SIGINT
};

// Where the program stands at a wait: the same as for the in-process tests.
using WaitInfo = testing::WaitContext;

using Script = std::function<std::vector<Press>(const WaitInfo&)>;

struct Step {
  std::size_t state = 0;  // the picture during which the presses come
  int shows = 0;          // how many times that picture has been shown by then (tone waits aside)
  std::vector<Press> presses;
  int blink_frames = 0;  // blink changes to see in that picture before pressing
};

class ReferenceRun {
 public:
  explicit ReferenceRun(Script script);

  void run();

  // The pictures, each different from the one before.
  [[nodiscard]] const std::vector<Cells>& states() const { return states_; }
  [[nodiscard]] const std::vector<Step>& steps() const { return steps_; }
  std::vector<Step>& steps() { return steps_; }
  [[nodiscard]] bool ended() const { return outcome_ == SimulatedPlatform::Outcome::ended; }
  [[nodiscard]] int exit_status() const { return exit_status_; }
  [[nodiscard]] CursorPlace final_cursor() const { return final_cursor_; }
  // Shows of the last picture when the program waits there at the end of the script.
  [[nodiscard]] int shows_at_end() const { return certain_shows_; }
  // The index of the picture in which the i-th pause began, for tests that look at pauses.
  [[nodiscard]] const std::vector<std::size_t>& pause_states() const { return pause_states_; }

 private:
  class Recorder;

  void note_state(const Cells& cells);

  Script script_;
  std::vector<Cells> states_;
  std::vector<Step> steps_;
  std::vector<std::size_t> pause_states_;
  int certain_shows_ = 0;
  SimulatedPlatform::Outcome outcome_ = SimulatedPlatform::Outcome::waiting_for_key;
  int exit_status_ = 0;
  CursorPlace final_cursor_;
};

}  // namespace zorvane::e2e

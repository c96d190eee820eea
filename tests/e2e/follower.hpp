#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "picture_match.hpp"
#include "pty_terminal.hpp"
#include "reference_run.hpp"

// Follows the real program frame by frame through the pictures of the reference run. A frame
// either shows the picture the program is in again (a new wait on it, or a blink change) or a
// later picture of the reference, never an earlier one nor one the reference never had; and the
// script's presses are sent when the program has reached the picture, and the number of shows of
// it, at which the reference took them. Waits for tones may show or not, depending on speed, and
// a wait that the reference passed with keys already queued may show in the terminal when a
// press came late: such frames fit the same pictures, so the order of pictures is all that is
// checked, never timing.
namespace zorvane::e2e {

// Whether a frame is also checked outside the 80 x 25 cells.
enum class Outside : std::uint8_t { unchecked, blank };

class Follower {
 public:
  struct Visit {
    int shows = 0;
    int blink_frames = 0;
    BlinkSeen phase = BlinkSeen::none;
  };

  Follower(const ReferenceRun& reference, PtyTerminal& terminal, ColorMode mode);

  // Up to the end of the script: the program waits in the reference's last picture, or has ended
  // there.
  ::testing::AssertionResult follow_to_end();
  // Takes one event of the program and checks a frame against the pictures.
  ::testing::AssertionResult take_event(PtyTerminal::Event& event);
  // Presses what the script has due, then takes one event.
  ::testing::AssertionResult follow_one_event(PtyTerminal::Event& event);
  // Follows the program event by event while `going_on` holds of the state it is in; fails when
  // it ends first.
  ::testing::AssertionResult follow_while(const std::function<bool(int state)>& going_on);

  // Outside::blank: also checks, at every frame, that the terminal is blank outside the 80 x 25
  // cells.
  void check_outside(Outside outside) { outside_ = outside; }

  [[nodiscard]] int current_state() const { return current_; }
  [[nodiscard]] const Visit& visit(std::size_t state) const { return visits_[state]; }

 private:
  [[nodiscard]] ::testing::AssertionResult final_picture_shown() const;
  void press_due_steps();
  void press_together(const std::vector<Press>& presses);
  ::testing::AssertionResult take_frame();
  [[nodiscard]] std::string where() const;

  const ReferenceRun& reference_;
  PtyTerminal& terminal_;
  ColorMode mode_;
  int current_ = -1;
  std::vector<Visit> visits_;
  std::size_t next_step_ = 0;
  Outside outside_ = Outside::unchecked;
};

}  // namespace zorvane::e2e

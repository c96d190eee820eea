#include "follower.hpp"

#include <csignal>

namespace zorvane::e2e {

// The reference and the terminal are held by reference and must outlive the follower. The visits
// are sized here, one per picture, so the reference must have its pictures by now.
Follower::Follower(const ReferenceRun& reference, PtyTerminal& terminal, ColorMode mode)
    : reference_(reference), terminal_(terminal), mode_(mode), visits_(reference.states().size()) {}

::testing::AssertionResult Follower::follow_to_end() {
  const std::size_t last_state = reference_.states().size() - 1;
  while (true) {
    press_due_steps();
    const bool script_done = next_step_ == reference_.steps().size();
    // When the reference did not end, the program is still waiting, so no end event can be relied
    // on to stop the loop; reaching the last picture's number of shows stops it instead.
    if (script_done && !reference_.ended() && current_ == static_cast<int>(last_state) &&
        visits_[last_state].shows >= reference_.shows_at_end()) {
      return ::testing::AssertionSuccess();
    }
    PtyTerminal::Event event = PtyTerminal::Event::frame;
    const ::testing::AssertionResult taken = take_event(event);
    if (!taken) {
      return taken;
    }
    if (event == PtyTerminal::Event::ended) {
      // An end is accepted only if each step was sent and the reference ended too.
      if (script_done && reference_.ended()) {
        return final_picture_shown();
      }
      return ::testing::AssertionFailure()
             << "the program ended before the script did; " << where() << "\nstderr:\n"
             << terminal_.program_errors();
    }
  }
}

::testing::AssertionResult Follower::follow_one_event(PtyTerminal::Event& event) {
  press_due_steps();
  return take_event(event);
}

::testing::AssertionResult Follower::follow_while(const std::function<bool(int state)>& going_on) {
  while (going_on(current_)) {
    PtyTerminal::Event event = PtyTerminal::Event::frame;
    const ::testing::AssertionResult followed = follow_one_event(event);
    if (!followed) {
      return followed;
    }
    if (event == PtyTerminal::Event::ended) {
      return ::testing::AssertionFailure() << "the program ended; " << where();
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Follower::take_event(PtyTerminal::Event& event) {
  // Stopped, continued and ended count as success here; the caller reads the event to decide
  // whether it was welcome.
  event = terminal_.next_event();
  switch (event) {
    case PtyTerminal::Event::frame:
      return take_frame();
    case PtyTerminal::Event::timed_out:
      return ::testing::AssertionFailure()
             << "no frame from the program within the guard time; " << where() << "\nstderr:\n"
             << terminal_.program_errors();
    case PtyTerminal::Event::ended:
    case PtyTerminal::Event::stopped:
    case PtyTerminal::Event::continued:
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Follower::take_frame() {
  const std::vector<Cells>& states = reference_.states();
  const std::size_t first = current_ < 0 ? 0 : static_cast<std::size_t>(current_);
  // The first match wins, so of two equal pictures the earlier is taken. Starting at the current
  // picture keeps the position from moving back.
  for (std::size_t state = first; state < states.size(); ++state) {
    const PictureMatch match = match_picture(terminal_.screen(), states[state], mode_);
    if (!match.matches) {
      continue;
    }
    if (outside_ == Outside::blank && !outside_is_blank(terminal_.screen())) {
      return ::testing::AssertionFailure() << "the terminal is not blank outside the picture\n"
                                           << terminal_.screen().text();
    }
    Visit& visit = visits_[state];
    // Only a flip between two seen phases of the same picture is a blink change. Frames in phases
    // P, Q, Q give two shows and one blink frame: the repeated Q counts as a new show.
    const bool blink_change = static_cast<int>(state) == current_ &&
                              match.blink != BlinkSeen::none && visit.phase != BlinkSeen::none &&
                              match.blink != visit.phase;
    if (blink_change) {
      ++visit.blink_frames;
    } else {
      ++visit.shows;
    }
    visit.phase = match.blink;
    current_ = static_cast<int>(state);
    return ::testing::AssertionSuccess();
  }
  // Clamped to the last picture: of 5 pictures, being in number 4 compares with 4 again.
  const Cells& expected = states[std::min(first + 1, states.size() - 1)];
  return ::testing::AssertionFailure()
         << "frame " << terminal_.frames() << " shows no picture of the reference from " << first
         << " on; " << where() << "\nterminal:\n"
         << terminal_.screen().text() << "differences from the picture expected next:\n"
         << match_picture(terminal_.screen(), expected, mode_).differences
         << "differences from the picture it was in:\n"
         << match_picture(terminal_.screen(), states[first], mode_).differences;
}

void Follower::press_due_steps() {
  const std::vector<Step>& steps = reference_.steps();
  while (next_step_ < steps.size()) {
    const Step& step = steps[next_step_];
    if (current_ < static_cast<int>(step.state)) {
      return;
    }
    const Visit& visit = visits_[step.state];
    // The counts matter only while the program is in the step's picture. A step for picture 3 with
    // 2 shows waits for the second show, but goes out at once if the program is already in picture
    // 4.
    if (current_ == static_cast<int>(step.state) &&
        (visit.shows < step.shows || visit.blink_frames < step.blink_frames)) {
      return;
    }
    press_together(step.presses);
    ++next_step_;
  }
}

// The presses of one step went down at the same instant in the reference: their bytes go out in
// one write, so that the program reads them together, as a terminal sends keys typed at once.
void Follower::press_together(const std::vector<Press>& presses) {
  std::string bytes;
  for (const Press& press : presses) {
    // An interrupt goes as a signal, not as bytes, so the bytes gathered before it are written
    // first to keep the order of the presses.
    if (press.as_interrupt) {
      terminal_.type(bytes);
      bytes.clear();
      terminal_.send_signal(SIGINT);
    } else {
      bytes += press.bytes;
    }
  }
  terminal_.type(bytes);
}

::testing::AssertionResult Follower::final_picture_shown() const {
  const PictureMatch match = match_picture(terminal_.screen(), reference_.states().back(), mode_);
  // A match with the blinking part hidden is not enough at the end: no later frame will bring it
  // back.
  if (!match.matches || match.blink == BlinkSeen::hidden) {
    return ::testing::AssertionFailure() << "the last picture is not on the screen:\n"
                                         << match.differences << terminal_.screen().text();
  }
  const CursorPlace cursor = reference_.final_cursor();
  if (!terminal_.screen().cursor_visible() || terminal_.screen().cursor_row() != cursor.row ||
      terminal_.screen().cursor_column() != cursor.column) {
    return ::testing::AssertionFailure()
           << "the cursor should show at " << cursor.row << "," << cursor.column << ", it is "
           << (terminal_.screen().cursor_visible() ? "shown" : "hidden") << " at "
           << terminal_.screen().cursor_row() << "," << terminal_.screen().cursor_column();
  }
  return ::testing::AssertionSuccess();
}

// The picture is -1 until a first frame has matched, and the step is the index of the next one to
// send, so "step 3 of 3" means that all were sent.
std::string Follower::where() const {
  return "in picture " + std::to_string(current_) + " of " +
         std::to_string(reference_.states().size()) + ", step " + std::to_string(next_step_) +
         " of " + std::to_string(reference_.steps().size());
}

}  // namespace zorvane::e2e

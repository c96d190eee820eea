#include "reference_run.hpp"

#include <optional>

#include "flow/program.hpp"

namespace zorvane::e2e {

// Stands between the console and the simulated platform to see every picture shown and every
// look at the keyboard, and to deliver the script's presses at the waits.
class ReferenceRun::Recorder final : public Display, public KeySource {
 public:
  Recorder(ReferenceRun& run, SimulatedPlatform& platform) : run_(run), platform_(platform) {}

  void attach(const Console& console) { console_ = &console; }

  // The terminal sees a show as the frame of a changed picture, or as the program waiting again
  // on the same picture; the same picture shown again writes nothing, and the first wait after
  // a frame is that frame's own. The shows counted here are those.
  void show(const Cells& cells) override {
    settle_show_without_wait();
    run_.note_state(cells);
    show_pending_ = true;
    if (!last_shown_ || *last_shown_ != cells) {
      ++run_.certain_shows_;
      waited_since_frame_ = false;
    }
    last_shown_ = cells;
    platform_.show(cells);
  }

  void show_final(const Cells& cells, CursorPlace cursor) override {
    settle_show_without_wait();
    run_.note_state(cells);
    run_.final_cursor_ = cursor;
    platform_.show_final(cells, cursor);
  }

  std::optional<KeyDown> next_key_down(const Wait& wait) override {
    if (show_pending_ && wait.purpose != WaitPurpose::poll) {
      show_pending_ = false;
      at_new_wait(wait);
    }
    settle_show_without_wait();
    run_.note_state(console_->screen().cells());
    return platform_.next_key_down(wait);
  }

 private:
  // A picture shown and followed by no wait: a key read that found its key already queued.
  void settle_show_without_wait() { show_pending_ = false; }

  void at_new_wait(const Wait& wait) {
    // Whether a tone is still sounding depends on how fast the real program runs, so its wait
    // may or may not show in the terminal; every other wait always does.
    if (wait.purpose != WaitPurpose::tone_end) {
      if (waited_since_frame_) {
        ++run_.certain_shows_;
      }
      waited_since_frame_ = true;
    }
    if (wait.purpose == WaitPurpose::pause) {
      run_.pause_states_.push_back(run_.states_.size() - 1);
    }
    const std::vector<Press> presses =
        run_.script_(WaitInfo{wait.purpose, platform_.now(), key_waits_, pauses_});
    if (wait.purpose == WaitPurpose::pause) {
      ++pauses_;
    }
    if (wait.purpose == WaitPurpose::key_event) {
      ++key_waits_;
    }
    if (presses.empty()) {
      return;
    }
    run_.steps_.push_back(Step{run_.states_.size() - 1, run_.certain_shows_, presses, 0});
    for (const Press& press : presses) {
      platform_.key_down_at(platform_.now(), press.key_down);
    }
  }

  ReferenceRun& run_;
  SimulatedPlatform& platform_;
  const Console* console_ = nullptr;
  bool show_pending_ = false;
  std::optional<Cells> last_shown_;
  bool waited_since_frame_ = false;
  std::size_t pauses_ = 0;
  std::size_t key_waits_ = 0;
};

ReferenceRun::ReferenceRun(Script script) : script_(std::move(script)) {}

void ReferenceRun::note_state(const Cells& cells) {
  if (states_.empty() || states_.back() != cells) {
    states_.push_back(cells);
    certain_shows_ = 0;
  }
}

void ReferenceRun::run() {
  SimulatedPlatform platform;
  Recorder recorder(*this, platform);
  Console console(Platform{recorder, recorder, platform, platform, platform});
  recorder.attach(console);
  const SimulatedPlatform::RunResult result =
      platform.run([&console](Console& /*unused*/) { run_program(console); });
  outcome_ = result.outcome;
  exit_status_ = result.exit_status;
}

}  // namespace zorvane::e2e

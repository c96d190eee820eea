/*
 * Replays a fixed string of keys through a scripted run and copies the picture on show at its
 * waits, either into one list or sorted into the parts of a Motorola run.
 */
#include "picture_sequence.hpp"

#include "tests/support/scripted_run.hpp"

namespace zorvane::bench {

// The runs keep only the pictures asked for: the memory figures are measured in a process forked
// from this one.

std::vector<Cells> pictures_of_start_up_and_six_sequences() {
  // Return leaves the splash, each letter picks a make whose prompts take the four x, and Q
  // answers the last menu.
  testing::ScriptedRun run = testing::ScriptedRun::typing("\rPxxxxMxxxxNxxxxTxxxxIxxxxExxxxQ");
  run.keep(testing::Pictures::not_kept);
  std::vector<Cells> pictures;
  run.on_each_wait(
      [&](const testing::WaitContext& /*wait*/) { pictures.push_back(run.platform().shown()); });
  run.run();
  return pictures;
}

MotorolaRun motorola_run(Polls polls) {
  testing::ScriptedRun run = testing::ScriptedRun::typing("\rMxxxxQ");
  run.keep(testing::Pictures::not_kept);
  MotorolaRun pictures;
  run.on_each_wait([&](const testing::WaitContext& wait) {
    const Cells& shown = run.platform().shown();
    if (wait.purpose == WaitPurpose::key_event && wait.key_waits_before < 2) {
      (wait.key_waits_before == 0 ? pictures.splash : pictures.menu) = shown;
    }
    if (polls == Polls::left_out && wait.purpose == WaitPurpose::poll) {
      return;
    }
    // Key waits 0 and 1 are the splash and the menu. After M come four prompts, 2 to 5, and wait 6
    // is the menu again, so the sequence includes the picture it ends on.
    const bool in_sequence = wait.key_waits_before >= 2 && wait.key_waits_before <= 6;
    (in_sequence ? pictures.sequence : pictures.lead_in).push_back(shown);
  });
  run.run();
  return pictures;
}

}  // namespace zorvane::bench

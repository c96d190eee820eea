#include "picture_sequence.hpp"

#include "tests/support/scripted_run.hpp"

namespace zorvane::bench {

std::vector<Cells> pictures_of_start_up_and_six_sequences() {
  testing::ScriptedRun run = testing::ScriptedRun::typing("\rPxxxxMxxxxNxxxxTxxxxIxxxxExxxxQ");
  run.run();
  std::vector<Cells> pictures;
  for (const testing::WaitSnapshot& wait : run.waits()) {
    pictures.push_back(wait.cells);
  }
  return pictures;
}

MotorolaRun motorola_run(Polls polls) {
  testing::ScriptedRun run = testing::ScriptedRun::typing("\rMxxxxQ");
  run.run();
  MotorolaRun pictures;
  const std::vector<Cells> key_waits = run.key_waits();
  pictures.splash = key_waits.at(0);
  pictures.menu = key_waits.at(1);
  std::size_t key_waits_before = 0;
  for (const testing::WaitSnapshot& wait : run.waits()) {
    if (polls == Polls::counted || wait.purpose != WaitPurpose::poll) {
      const bool in_sequence = key_waits_before >= 2 && key_waits_before <= 6;
      (in_sequence ? pictures.sequence : pictures.lead_in).push_back(wait.cells);
    }
    key_waits_before += wait.purpose == WaitPurpose::key_event ? 1 : 0;
  }
  return pictures;
}

}  // namespace zorvane::bench

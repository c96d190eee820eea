/*
 * Plays one Motorola sequence on the simulated platform and keeps its pictures, on the first call;
 * later calls return the same object.
 */
#include "recorded_run.hpp"

#include <string>

#include "console/simulated_platform.hpp"
#include "flow/program.hpp"

namespace zorvane::bench {

const RecordedRun& recorded_run() {
  static const RecordedRun run = [] {
    RecordedRun recorded;
    SimulatedPlatform sim;
    const std::string keys = "\rMxxxxQ";
    std::size_t key_waits = 0;
    sim.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
      // key_waits counts the key waits already answered, so 2 to 6 runs from just after M to the
      // menu waiting for Q, with pauses and polls included.
      if (key_waits >= 2 && key_waits <= 6) {
        recorded.sequence.push_back(sim.shown());
      }
      if (wait.purpose != WaitPurpose::key_event) {
        return;
      }
      if (key_waits == 0) {
        recorded.splash = sim.shown();
      } else if (key_waits == 1) {
        recorded.menu = sim.shown();
      }
      if (key_waits < keys.size()) {
        sim.press_now(SimulatedPlatform::character(keys[key_waits]));
      }
      ++key_waits;
    });
    sim.run(run_program);
    return recorded;
  }();
  return run;
}

}  // namespace zorvane::bench

#include "picture_sequence.hpp"

#include <string>

#include "console/simulated_platform.hpp"
#include "flow/program.hpp"

namespace zorvane::bench {

std::vector<Cells> pictures_of_start_up_and_six_sequences() {
  const std::string keys = "\rPxxxxMxxxxNxxxxTxxxxIxxxxExxxxQ";
  SimulatedPlatform sim;
  std::vector<Cells> pictures;
  std::size_t next = 0;
  sim.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
    pictures.push_back(sim.shown());
    if (wait.purpose == WaitPurpose::key_event && next < keys.size()) {
      sim.press_now(SimulatedPlatform::character(keys[next++]));
    }
  });
  sim.run(run_program);
  return pictures;
}

}  // namespace zorvane::bench

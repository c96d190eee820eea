#pragma once

#include <vector>

#include "console/cells.hpp"

namespace zorvane::bench {

// The pictures of a run in virtual time: the splash waiting for its key (its warning blinks), the
// make menu, and every picture shown from the Motorola choice back to the make menu.
struct RecordedRun {
  Cells splash;
  Cells menu;
  std::vector<Cells> sequence;
};

const RecordedRun& recorded_run();

}  // namespace zorvane::bench

#pragma once

#include <vector>

#include "console/cells.hpp"

namespace zorvane::bench {

// Every picture the program shows over its start-up and one programming sequence of each make,
// in order, as the simulated platform sees them.
std::vector<Cells> pictures_of_start_up_and_six_sequences();

}  // namespace zorvane::bench

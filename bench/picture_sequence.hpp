#pragma once

#include <cstdint>
#include <vector>

#include "console/cells.hpp"

namespace zorvane::bench {

// Every picture the program shows over its start-up and one programming sequence of each make,
// in order, as the simulated platform sees them.
std::vector<Cells> pictures_of_start_up_and_six_sequences();

// Whether the pictures at the program's looks at the keyboard inside a wait count as waits.
enum class Polls : std::uint8_t { counted, left_out };

// The pictures at the waits of the start-up and one Motorola sequence: the splash waiting for
// its key (its warning blinks), the make menu, the waits from the Motorola choice back to the
// make menu (the sequence), and the others (the lead-in, whose last picture is where the
// sequence begins).
struct MotorolaRun {
  Cells splash;
  Cells menu;
  std::vector<Cells> lead_in;
  std::vector<Cells> sequence;
};
MotorolaRun motorola_run(Polls polls);

// Every cell the same: two such pictures of different cells differ in every cell, the whole
// picture a display can be asked to change at once.
inline Cells filled(std::uint8_t glyph, std::uint8_t attribute) {
  Cells cells;
  for (Cell& cell : cells.all()) {
    cell = Cell{glyph, attribute};
  }
  return cells;
}

}  // namespace zorvane::bench

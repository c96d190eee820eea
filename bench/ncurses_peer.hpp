#pragma once

#include <vector>

#include "console/cells.hpp"

namespace zorvane::bench {

struct RenderFigures {
  std::size_t bytes = 0;
  double cpu_us_per_picture = 0;
};

// The same pictures drawn through ncurses in 16-colour mode, one refresh a picture, into a
// pseudo-terminal: what a terminal programmer would otherwise have picked.
RenderFigures render_with_ncurses(const std::vector<Cells>& pictures);
// The bytes of the measured pictures only, drawn after the lead-in ones.
std::size_t ncurses_bytes_after(const std::vector<Cells>& lead_in,
                                const std::vector<Cells>& measured);

}  // namespace zorvane::bench

#pragma once

#include <cstddef>

#include "console/cells.hpp"
#include "console/terminal/palette.hpp"

namespace zorvane::bench {

// The fewest bytes with which any writer that goes through the cells in reading order can turn
// the terminal's picture `before` into `after`, with the sequences the program may rely on
// (text, CUP, CUF, CUB, CUD, VPA, CHA, CR, LF, BS, ECH, EL, REP, SGR) each at its shortest: the
// glyphs of the changed cells, a run of cells that look the same as the first and one REP where
// shorter; every blank run as the fewer of its spaces and one erase; every jump as
// the shortest move; every change of colour as the shortest SGR of the mode. The cursor and the
// colours in force at the start are taken to be wherever suits best, unchanged cells written
// again are charged no colour, and no frame overhead is counted, so no such writer can do with
// fewer.
std::size_t tight_bound_bytes(const Cells& before, const Cells& after, terminal::ColorMode mode);

// The part of the bound that is the changed cells' own text: the glyphs with ink (a run of one
// glyph as the glyph and the fewer of the rest and one REP), and each run of changed blanks as
// the fewer of its spaces and one erase; no moves, no colours.
std::size_t changed_text_bytes(const Cells& before, const Cells& after);

}  // namespace zorvane::bench

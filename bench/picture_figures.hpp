#pragma once

#include <cstddef>

#include "console/terminal/terminal_profile.hpp"
#include "picture_sequence.hpp"

namespace zorvane::bench {

// Bytes of one Motorola sequence's pictures and of a blink change against the tight bound, and
// against ncurses on the same pictures.
void print_picture_bound_figures();

// The bytes the terminal's writer sends for the sequence's pictures, once it shows the lead-in.
std::size_t console_bytes(const MotorolaRun& pictures, const terminal::TerminalProfile& profile);

}  // namespace zorvane::bench

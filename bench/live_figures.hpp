#pragma once

namespace zorvane::bench {

// Runs the whole program in a pseudo-terminal for real (a start-up and one Panasonic sequence,
// about 40 seconds) and prints the CPU time it uses while it waits (every thread's, the audio
// device's included) and the real length of every pause. The TERM given is the one the program
// sees.
void print_live_figures(const char* term);

}  // namespace zorvane::bench

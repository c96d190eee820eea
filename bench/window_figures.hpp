#pragma once

namespace zorvane::bench {

// The window's figures: CPU per picture and per blink change at twice the size, drawn into the
// window's pixels, and CPU over 10 s at the make menu of the real program on an X server.
void print_window_figures();

}  // namespace zorvane::bench

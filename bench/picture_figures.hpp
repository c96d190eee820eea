#pragma once

namespace zorvane::bench {

// Bytes of one Motorola sequence's pictures and of a blink change against the tight bound, and
// against ncurses on the same pictures.
void print_picture_bound_figures();

}  // namespace zorvane::bench

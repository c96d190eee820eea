#pragma once

namespace zorvane::bench {

// How long after the fork that execs it a program's first picture (its screen cleared) reaches
// a pseudo-terminal: zorvane whether the terminal answers its queries at once or not at all,
// and a minimal ncurses program.
void print_first_picture_figures();

}  // namespace zorvane::bench

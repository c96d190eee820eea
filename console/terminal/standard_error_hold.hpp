#pragma once

// Standard error while the console is shown on the terminal it points at. Libraries write there
// when they like (the sound libraries, for one, when they run out of descriptors), and on the
// terminal every such line would land in the picture: so it is held in memory, at most
// held_bytes (the rest dropped), and written out once the terminal is put back.
namespace zorvane::terminal {

inline constexpr long held_standard_error_bytes = 65536;

// Holds standard error where it is the terminal of output_fd; leaves it alone otherwise (a file
// or a pipe takes the lines without harm), and where no memory file can be had. What was held
// goes out through writing_fd, the same terminal on a description that does not block where it
// could be had: a terminal that has stopped reading keeps no way out waiting for good.
void hold_standard_error(int output_fd, int writing_fd);
// What was held, onto the real standard error, and the hold kept for what follows.
// Async-signal-safe.
void pass_on_held_standard_error();
// What was held, onto the real standard error, which is fd 2 again from here on.
// Async-signal-safe.
void release_standard_error();

}  // namespace zorvane::terminal

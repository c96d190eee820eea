#pragma once

// The program in a window of its own, for a desktop rather than a terminal.
namespace zorvane {

// A desktop to open a window on, as $DISPLAY or $WAYLAND_DISPLAY names one.
bool display_available();

// Standard input and output are both a terminal.
bool terminal_on_standard_streams();

// The one line for a start with neither a terminal nor a display.
void say_no_terminal_nor_display();

// Runs the whole program in a window and returns its exit status: 1 when no window opens.
int run_in_window();

}  // namespace zorvane

#pragma once

#include "../console/console.hpp"
#include "manufacturer.hpp"

// The screen routines. Each draws through the console, one line of code per drawing step, and,
// for some, pauses or waits for a key before it returns; none relies on where another left the
// print position or the colour.
namespace zorvane {

// The main frame: title bar, blue background and bottom band.
void draw_main_frame(Console& console);
void restore_background(Console& console);

// The six side buttons.
void draw_side_buttons(Console& console);

// The work area right of the buttons.
void clear_work_area(Console& console);

// The empty status and NAM table panel.
void draw_status_panel(Console& console);

// The make menu.
void show_manufacturer_menu(Console& console);

// The model menu of one make.
void show_model_menu(Console& console, Manufacturer make);

// The prompts that open and close a programming sequence.
void show_attach_prompt(Console& console);
void show_remove_prompt(Console& console);

// The link set-up and its timeout.
void run_comms_init(Console& console);
void show_timeout_error(Console& console);

// The usage and help splash of the start-up.
void show_help_splash(Console& console);

}  // namespace zorvane

/*
 * Plays a fixed script of screens on the console: one start-up, then a loop that waits for a make
 * key and runs the same sequence for the make it picks. A key's place in one string drives both
 * the choice of make and the test for quitting, so the string, the make table and the quit place
 * have to change together.
 */
#include "program.hpp"

#include <array>
#include <string_view>

#include "../screens/screens.hpp"

namespace zorvane {

namespace {

// The make menu's keys; a key's place in the table picks its action.
constexpr std::string_view key_table = "PMNIETQpmnietq";
constexpr std::array<Manufacturer, 6> makes_in_key_order = {
    Manufacturer::Panasonic,  Manufacturer::Motorola, Manufacturer::NokiaMobira,
    Manufacturer::Mitsubishi, Manufacturer::Nec,      Manufacturer::Technophone,
};
// Places count from 1: Q is 7 and q is 14. The number is also the length of each half of the key
// table.
constexpr std::size_t quit_position = 7;

// 1 to 14 for a key of the table, 0 for any other.
std::size_t key_position(char key) {
  const std::size_t found = key_table.find(key);
  return found == std::string_view::npos ? 0 : found + 1;
}

bool is_quit(std::size_t position) {
  return position == quit_position || position == 2 * quit_position;
}

// For the other three makes the link dialog, on rows 3 to 7, stays visible above the timeout
// dialog, which starts on row 9.
bool clears_between_link_dialogs(Manufacturer make) {
  return make == Manufacturer::Mitsubishi || make == Manufacturer::Nec ||
         make == Manufacturer::Technophone;
}

}  // namespace

std::optional<Manufacturer> make_for_key(char key) {
  const std::size_t position = key_position(key);
  if (position == 0 || is_quit(position)) {
    return std::nullopt;
  }
  // For 'n' the place is 10, and (10 - 1) % 7 gives 2, NokiaMobira. Q and q would give 6, past the
  // last make, so they must be turned away first.
  return makes_in_key_order[(position - 1) % quit_position];
}

void run_program(Console& console) {
  console.reset_view();
  console.clear_screen();
  console.sleep_seconds(1);
  draw_main_frame(console);
  draw_side_buttons(console);
  console.sleep_seconds(1);
  show_help_splash(console);
  clear_work_area(console);
  manufacturer_loop(console);
}

void manufacturer_loop(Console& console) {
  while (true) {
    draw_status_panel(console);
    show_manufacturer_menu(console);
    std::size_t position = 0;
    while (position == 0) {
      position = key_position(console.read_key().front());
    }
    if (is_quit(position)) {
      // This must not return: for Q the optional below would be empty.
      console.terminate();
    }
    run_programming_sequence(console, *make_for_key(key_table[position - 1]));
  }
}

void run_programming_sequence(Console& console, Manufacturer make) {
  clear_work_area(console);
  draw_status_panel(console);
  show_attach_prompt(console);
  clear_work_area(console);
  draw_status_panel(console);
  show_model_menu(console, make);
  // The key only ends the wait; its value is dropped.
  console.read_key();
  clear_work_area(console);
  draw_status_panel(console);
  run_comms_init(console);
  if (clears_between_link_dialogs(make)) {
    clear_work_area(console);
    draw_status_panel(console);
  }
  show_timeout_error(console);
  // The dialog covered part of the side-button column, and this repaint wipes rows 2 to 22, so the
  // buttons and the status panel are drawn again after it.
  restore_background(console);
  draw_side_buttons(console);
  draw_status_panel(console);
  show_remove_prompt(console);
  clear_work_area(console);
}

}  // namespace zorvane

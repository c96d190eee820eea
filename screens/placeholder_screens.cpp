#include "screens.hpp"

// Empty routines until the screens land.
namespace zorvane {
void draw_main_frame(Console& /*console*/) {}
void restore_background(Console& /*console*/) {}
void draw_side_buttons(Console& /*console*/) {}
void clear_work_area(Console& /*console*/) {}
void draw_status_panel(Console& /*console*/) {}
void show_manufacturer_menu(Console& console) { console.sleep_seconds(1); }
void show_model_menu(Console& /*console*/, Manufacturer /*make*/) {}
void show_attach_prompt(Console& console) { console.wait_any_key(); }
void show_remove_prompt(Console& console) { console.wait_any_key(); }
void run_comms_init(Console& console) {
  console.tone(3000, 3);
  console.sleep_seconds(3);
  console.sleep_seconds(1);
}
void show_timeout_error(Console& console) {
  console.tone(40, 7);
  console.read_key();
}
void show_help_splash(Console& console) { console.wait_any_key(); }
}  // namespace zorvane

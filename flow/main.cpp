#include <memory>
#include <string_view>

#include "../console/audio/tone_device.hpp"
#include "../console/console.hpp"
#include "../console/steady_clock.hpp"
#include "../console/terminal/terminal_platform.hpp"
#include "program.hpp"
#include "window_start.hpp"

int main(int argc, char** argv) {
  const bool window_asked = argc > 1 && std::string_view(argv[1]) == "--window";
  if (window_asked) {
    return zorvane::run_in_window();
  }
  if (!zorvane::terminal_on_standard_streams()) {
    if (zorvane::display_available()) {
      return zorvane::run_in_window();
    }
    zorvane::say_no_terminal_nor_display();
    return 1;
  }
  const zorvane::SteadyClock clock;
  const std::unique_ptr<zorvane::TerminalPlatform> terminal =
      zorvane::TerminalPlatform::open(clock);
  if (!terminal) {
    return 1;
  }
  const std::unique_ptr<zorvane::TonePlayer> tones = zorvane::open_tone_device(clock);
  zorvane::Console console(zorvane::Platform{*terminal, *terminal, clock, *tones, *terminal});
  zorvane::run_program(console);
  return 0;
}

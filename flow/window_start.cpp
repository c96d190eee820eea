#include "window_start.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "../console/audio/tone_device.hpp"
#include "../console/console.hpp"
#include "../console/standard_error.hpp"
#include "../console/steady_clock.hpp"
#include "../console/window/window_platform.hpp"
#include "program.hpp"

namespace zorvane {

namespace {

bool names_something(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool display_available() {
  return names_something("DISPLAY") || names_something("WAYLAND_DISPLAY");
}

bool terminal_on_standard_streams() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

void say_no_terminal_nor_display() {
  say_on_stderr(
      "zorvane: needs a terminal on standard input and output, or a display for --window\n");
}

int run_in_window() {
  // Without a display SDL would fall back to a driver that shows nothing, and the program would
  // wait for keys nobody can type; a driver named outright (offscreen, for pictures) is honoured.
  if (!display_available() && !names_something("SDL_VIDEODRIVER")) {
    say_on_stderr("zorvane: --window needs a display (DISPLAY or WAYLAND_DISPLAY)\n");
    return 1;
  }
  const SteadyClock clock;
  const std::unique_ptr<WindowPlatform> window = WindowPlatform::open(clock);
  if (!window) {
    return 1;
  }
  std::unique_ptr<TonePlayer> tones = open_tone_device(clock);
  // Closing the window ends the program at once: the tone that sounds is cut, not waited for.
  window->on_ending([&tones] { tones.reset(); });
  Console console(Platform{*window, *window, clock, *tones, *window});
  run_program(console);
  return 0;
}

}  // namespace zorvane

#include <memory>

#include "../console/audio/tone_device.hpp"
#include "../console/console.hpp"
#include "../console/steady_clock.hpp"
#include "../console/terminal/terminal_platform.hpp"
#include "program.hpp"

int main() {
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

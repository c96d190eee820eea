#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "../console/audio/tone_device.hpp"
#include "../console/console.hpp"
#include "../console/steady_clock.hpp"
#include "../console/terminal/terminal_platform.hpp"
#include "../server/page_server.hpp"
#include "options.hpp"
#include "program.hpp"
#include "window_start.hpp"

namespace {

int exit_code(zorvane::ExitStatus status) { return static_cast<int>(status); }

// The whole text on standard output; a full disk or a closed pipe is reported, not ignored.
int print(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush comes first in the condition so that it runs even after a short write; text that
  // fitted the buffer may fail only here.
  if (std::fflush(stdout) != 0 || !written) {
    std::fputs("zorvane: cannot write to standard output\n", stderr);
    return exit_code(zorvane::ExitStatus::failure);
  }
  return exit_code(zorvane::ExitStatus::success);
}

int report_usage_error(const std::string& problem) {
  std::fprintf(stderr, "zorvane: %s\n", problem.c_str());
  return exit_code(zorvane::ExitStatus::usage_error);
}

// Every page that opens the address runs the whole program in a session of its own.
int serve_pages(const zorvane::ServeAt& serve_at) {
  const zorvane::server::ServeOptions options{serve_at.address, serve_at.port,
                                              serve_at.max_sessions, serve_at.allowed_hosts};
  return zorvane::server::serve(options,
                                [](zorvane::Console& console) { zorvane::run_program(console); });
}

int run_in_terminal() {
  const zorvane::SteadyClock clock;
  const std::unique_ptr<zorvane::TerminalPlatform> terminal =
      zorvane::TerminalPlatform::open(clock);
  if (!terminal) {
    return exit_code(zorvane::ExitStatus::failure);
  }
  // The terminal first, so that the first picture goes out at once; the audio device opens
  // meanwhile, long before the first tone.
  const std::unique_ptr<zorvane::TonePlayer> tones = zorvane::open_tone_device_meanwhile(clock);
  zorvane::Console console(zorvane::Platform{*terminal, *terminal, clock, *tones, *terminal});
  zorvane::run_program(console);
  return exit_code(zorvane::ExitStatus::success);
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> all_arguments(argv, static_cast<std::size_t>(argc));
  // Skips the program's name. argc may be 0, and then begin() + 1 would lie past the end.
  const std::vector<std::string_view> arguments(
      all_arguments.empty() ? all_arguments.end() : all_arguments.begin() + 1, all_arguments.end());
  const zorvane::CommandLine command_line = zorvane::parse_command_line(arguments);
  switch (command_line.request) {
    case zorvane::Request::help:
      return print(zorvane::help_text());
    case zorvane::Request::version:
      return print(zorvane::version_line(ZORVANE_VERSION));
    case zorvane::Request::usage_error:
      return report_usage_error(command_line.problem);
    case zorvane::Request::run:
      break;
  }
  if (command_line.front_end == zorvane::FrontEnd::page) {
    return serve_pages(command_line.serve_at);
  }
  if (command_line.front_end == zorvane::FrontEnd::window) {
    return zorvane::run_in_window();
  }
  // Started from a desktop launcher there is no terminal, but there is a display.
  if (!zorvane::terminal_on_standard_streams()) {
    if (zorvane::display_available()) {
      return zorvane::run_in_window();
    }
    zorvane::say_no_terminal_nor_display();
    return exit_code(zorvane::ExitStatus::failure);
  }
  return run_in_terminal();
}

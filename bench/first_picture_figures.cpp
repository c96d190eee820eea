#include "first_picture_figures.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/child_process.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Both programs clear the screen with ED 2 in their first picture.
constexpr std::string_view erase_display = "\x1b[2J";
constexpr std::string_view device_attributes_query = "\x1b[c";
constexpr int runs = 10;

struct Launch {
  std::string program;
  std::string answer;  // to the device attributes query; none when empty
};

// Milliseconds from just before the fork to the read that brought the erase; none when it did
// not come within two seconds.
std::optional<double> time_to_first_picture(const Launch& launch) {
  const harness::PseudoTerminalSides sides = harness::open_pseudo_terminal(25, 80);
  const harness::ExecArguments arguments(harness::Command{
      launch.program, {}, {"TERM=xterm-256color", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"}});
  const Clock::time_point started = Clock::now();
  harness::Child child(
      [&] {
        harness::take_as_controlling_terminal(sides.terminal);
        arguments.exec();
      },
      harness::Ending::kill);
  close(sides.terminal);
  std::string transcript;
  bool answered = false;
  const Clock::time_point give_up_at = started + std::chrono::seconds{2};
  while (Clock::now() < give_up_at) {
    struct pollfd ready {};
    ready.fd = sides.controller;
    ready.events = POLLIN;
    if (poll(&ready, 1, 10) <= 0) {
      continue;
    }
    std::array<char, 65536> bytes{};
    const ssize_t count = read(sides.controller, bytes.data(), bytes.size());
    if (count <= 0) {
      break;
    }
    transcript.append(bytes.data(), static_cast<std::size_t>(count));
    if (transcript.find(erase_display) != std::string::npos) {
      close(sides.controller);
      return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    if (!answered && !launch.answer.empty() &&
        transcript.find(device_attributes_query) != std::string::npos) {
      answered = true;
      [[maybe_unused]] const ssize_t written =
          write(sides.controller, launch.answer.data(), launch.answer.size());
    }
  }
  close(sides.controller);
  return std::nullopt;
}

void print_row(const char* what, const Launch& launch) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    if (const std::optional<double> time = time_to_first_picture(launch)) {
      times.push_back(*time);
    }
  }
  if (times.empty()) {
    std::printf("| %s | no first picture |\n", what);
    return;
  }
  std::sort(times.begin(), times.end());
  std::printf("| %s | %.1f ms | %.1f to %.1f ms |\n", what, times[times.size() / 2], times.front(),
              times.back());
}

}  // namespace

void print_first_picture_figures() {
  std::printf("The first picture after the fork that execs the program, %d runs each:\n\n", runs);
  std::printf("| program | median | range |\n| --- | ---: | ---: |\n");
  print_row("zorvane, the terminal answering both queries at once",
            Launch{ZORVANE_BINARY, "\x1b[?0u\x1b[?62c"});
  print_row("zorvane, the terminal answering the device attributes query at once",
            Launch{ZORVANE_BINARY, "\x1b[?62c"});
  print_row("zorvane, the terminal answering nothing", Launch{ZORVANE_BINARY, ""});
  print_row("a minimal ncurses program (initscr, clear, refresh)",
            Launch{NCURSES_FIRST_PICTURE, ""});
  std::printf("\n");
}

}  // namespace zorvane::bench

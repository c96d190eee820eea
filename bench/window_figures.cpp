/*
 * Prints a Markdown table of CPU times to standard output: drawing through a window on SDL's
 * offscreen driver, a blink change drawn into plain memory, drawing on an X server, and the real
 * program standing at a menu. Environment variables select the driver, so they are set before each
 * window is opened. The drawing figures divide one thread's CPU time by the number of draws; the
 * idle figures subtract two readings of the program's counters. Where no window or X server can be
 * had, a row says so instead.
 */
#include "window_figures.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "console/steady_clock.hpp"
#include "console/window/picture_drawing.hpp"
#include "console/window/window_platform.hpp"
#include "picture_sequence.hpp"
#include "tests/harness/process_cpu.hpp"
#include "tests/harness/x_server.hpp"

namespace zorvane::bench {

namespace {

using std::chrono::milliseconds;

// Columns 30 to 51 make the 22 blinking cells that print_window_figures names in its row; the two
// must change together.
Cells blinking_picture() {
  Cells cells = pictures_of_start_up_and_six_sequences().front();
  for (int column = 30; column < 52; ++column) {
    cells.at(12, column) = Cell{'#', 0x9E};
  }
  return cells;
}

// Counts the calling thread alone, and its CPU time rather than time spent waiting. Neither
// pictures may be empty nor rounds 0, since their product is the divisor: 2 pictures over 200
// rounds give 400 shows.
double cpu_us_per_show(WindowPlatform& window, const std::vector<Cells>& pictures, int rounds) {
  const std::chrono::nanoseconds start = harness::this_thread_cpu_time();
  for (int round = 0; round < rounds; ++round) {
    for (const Cells& picture : pictures) {
      window.show(picture);
    }
  }
  return harness::in_microseconds(harness::this_thread_cpu_time() - start) /
         static_cast<double>(rounds * pictures.size());
}

// A blink change is the picture drawn in the other phase: the PictureDrawing alone, since the
// platform changes the phase only inside its waits.
double cpu_us_per_blink_change(const Cells& cells) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(1440) * 800);
  window::PictureDrawing drawing;
  drawing.retarget(window::PixelTarget{pixels.data(), 1440, 1440, 800}, window::PixelColors{});
  // Left untimed, so that change 0, which draws the hidden phase, starts from the shown one and is
  // a real change.
  drawing.draw(cells, BlinkPhase::shown);
  constexpr int changes = 2000;
  const std::chrono::nanoseconds start = harness::this_thread_cpu_time();
  for (int change = 0; change < changes; ++change) {
    drawing.draw(cells, change % 2 == 0 ? BlinkPhase::hidden : BlinkPhase::shown);
  }
  return harness::in_microseconds(harness::this_thread_cpu_time() - start) / changes;
}

// The picture costs in a window of the video driver that the environment names, at 2x.
void print_drawing_rows(const char* where) {
  const SteadyClock clock;
  const std::unique_ptr<WindowPlatform> window = WindowPlatform::open(clock);
  if (!window) {
    std::printf("| %s | no window |\n", where);
    return;
  }
  if (window->layout().scale != 2) {
    window->resize_window(1440, 800);
  }
  const std::vector<Cells> sequence = pictures_of_start_up_and_six_sequences();
  // The second picture is followed by the first of the next round, so the whole picture changes
  // there too.
  const std::vector<Cells> opposites = {filled(219, 0x1F), filled(' ', 0x70)};
  std::printf("| %s: a whole picture, every cell changed | %.1f us |\n", where,
              cpu_us_per_show(*window, opposites, 200));
  std::printf("| %s: a picture of the program, on average over %zu | %.1f us |\n", where,
              sequence.size(), cpu_us_per_show(*window, sequence, 20));
}

// The real program in a window on Xvfb: past the splash, then 10 s at the make menu, which does
// not blink.
void print_idle_figure() {
  std::string why_not;
  const std::unique_ptr<harness::XServer> server = harness::XServer::start(why_not);
  if (!server) {
    std::printf("| 10 s at the make menu (X server) | n/a: %s |\n\n", why_not.c_str());
    return;
  }
  setenv("DISPLAY", server->display_name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  print_drawing_rows("Xvfb (X11 shared memory, sent to the server)");
  unsetenv("DISPLAY");
  harness::WindowProgram program(server->display_name());
  const std::optional<unsigned long> window = server->wait_for_window("ZORVANE", 20000);
  if (!window) {
    std::printf("| 10 s at the make menu (X server) | n/a: no window |\n\n");
    return;
  }
  server->tap(*window, "space");
  // The splash blinks; the make menu is the first picture that holds still for two seconds.
  std::vector<Rgb> last;
  auto still_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - still_since < milliseconds(2000)) {
    std::this_thread::sleep_for(milliseconds(100));
    const WindowPixels pixels = server->capture(*window);
    // Sampled every 100 ms; a capture that differs from the one before starts the two seconds
    // afresh.
    if (pixels.pixels != last) {
      last = pixels.pixels;
      still_since = std::chrono::steady_clock::now();
    }
  }
  // Both counters are read after the wait, so start-up and the splash stay out of the figures. The
  // main thread's time is part of the whole process's, not an addition to it.
  const double before_ms = program.cpu_ms();
  const double main_before_ms = program.main_thread_cpu_ms();
  std::this_thread::sleep_for(milliseconds(10000));
  std::printf("| 10 s at the make menu (X server): the whole process | %.0f ms |\n",
              program.cpu_ms() - before_ms);
  std::printf("| 10 s at the make menu: the main thread (drawing, events) | %.0f ms |\n\n",
              program.main_thread_cpu_ms() - main_before_ms);
}

}  // namespace

void print_window_figures() {
  std::printf("| window at 2x (1440 x 800) | CPU |\n| --- | ---: |\n");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  print_drawing_rows("offscreen (drawing only)");
  std::printf("| a blink change (22 blinking cells, drawing only) | %.1f us |\n",
              cpu_us_per_blink_change(blinking_picture()));
  // Has to come last: each way out of it prints an empty line, which ends the Markdown table.
  print_idle_figure();
}

}  // namespace zorvane::bench

// Prints the console's measured figures: bytes and CPU per picture against ncurses, memory over
// many sequences, the cost of waiting and the accuracy of pauses and tones in a real terminal.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "audio_figures.hpp"
#include "browser_figures.hpp"
#include "console/simulated_platform.hpp"
#include "console/terminal/picture_writer.hpp"
#include "cpu_time.hpp"
#include "flow/program.hpp"
#include "live_figures.hpp"
#include "ncurses_peer.hpp"
#include "picture_figures.hpp"
#include "picture_sequence.hpp"
#include "process_figures.hpp"
#include "pseudo_terminal.hpp"
#include "window_figures.hpp"

namespace zorvane::bench {
namespace {

RenderFigures render_with_console(const std::vector<Cells>& pictures, terminal::ColorMode mode) {
  CountingPseudoTerminal pty;
  terminal::PictureWriter writer(mode);
  std::string frame;
  const double start_us = thread_cpu_us();
  for (const Cells& picture : pictures) {
    frame.clear();
    writer.write_frame(picture, BlinkPhase::shown, frame);
    pty.write_all(frame.data(), frame.size());
  }
  const double cpu_us = thread_cpu_us() - start_us;
  return {pty.finish(), cpu_us / static_cast<double>(pictures.size())};
}

void print_render_figures() {
  const std::vector<Cells> pictures = pictures_of_start_up_and_six_sequences();
  std::printf("Pictures of the start-up and one sequence of each make: %zu\n\n", pictures.size());
  std::printf("| renderer | bytes written | CPU per picture |\n| --- | ---: | ---: |\n");
  const auto row = [](const char* name, const RenderFigures& figures) {
    std::printf("| %s | %zu | %.1f us |\n", name, figures.bytes, figures.cpu_us_per_picture);
  };
  row("zorvane, 16 colours", render_with_console(pictures, terminal::ColorMode::ansi16));
  row("zorvane, 256 colours", render_with_console(pictures, terminal::ColorMode::indexed256));
  row("zorvane, 24-bit colour", render_with_console(pictures, terminal::ColorMode::direct_rgb));
  row("ncurses, 16 colours", render_with_ncurses(pictures));
  std::printf("\n");
}

// Peak resident memory of a fresh process after a number of sequences, in KiB.
long peak_kib_after_sequences(int sequences) {
  int report[2] = {-1, -1};
  if (pipe(report) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    SimulatedPlatform sim;
    const std::string makes = "PMNTIE";
    int started = 0;
    int waits_in_sequence = 0;
    sim.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
      sim.clear_logs();
      if (wait.purpose != WaitPurpose::key_event) {
        return;
      }
      if (started == 0 && waits_in_sequence == 0) {
        waits_in_sequence = 4;  // the splash takes the first key
        sim.press_now(SimulatedPlatform::character('\r'));
      } else if (waits_in_sequence == 4) {
        waits_in_sequence = 0;
        sim.press_now(SimulatedPlatform::character(
            started == sequences ? 'Q' : makes[static_cast<std::size_t>(started++) % 6]));
      } else {
        ++waits_in_sequence;
        sim.press_now(SimulatedPlatform::character('x'));
      }
    });
    sim.run(run_program);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peak_kib = usage.ru_maxrss;
    const ssize_t written = write(report[1], &peak_kib, sizeof peak_kib);
    _exit(written == sizeof peak_kib ? 0 : 1);
  }
  close(report[1]);
  long peak_kib = -1;
  if (read(report[0], &peak_kib, sizeof peak_kib) != sizeof peak_kib) {
    peak_kib = -1;
  }
  close(report[0]);
  waitpid(child, nullptr, 0);
  return peak_kib;
}

// The console's own code alone: no terminal, no audio library.
void print_memory_figures() {
  std::printf("The program on the simulated platform, in a process of its own:\n\n");
  std::printf("| sequences | peak resident memory |\n| ---: | ---: |\n");
  for (const int sequences : {1, 1000}) {
    std::printf("| %d | %ld KiB |\n", sequences, peak_kib_after_sequences(sequences));
  }
  std::printf("\n");
}

}  // namespace
}  // namespace zorvane::bench

int main(int argc, char** argv) {
  zorvane::bench::print_render_figures();
  zorvane::bench::print_picture_bound_figures();
  zorvane::bench::print_memory_figures();
  zorvane::bench::print_window_figures();
#ifdef ZORVANE_BROWSER_FIGURES
  zorvane::bench::print_browser_figures();
#endif
  if (argc > 1) {
    zorvane::bench::print_process_memory_figures(argv[1]);
    zorvane::bench::print_live_figures(argv[1]);
    std::printf("Again, with a busy loop on every core:\n\n");
    const zorvane::bench::FullCpuLoad load;
    zorvane::bench::print_live_figures(argv[1]);
  }
  // After the live run: its child is forked from this process, and a sound library that has
  // run here need not work in a child.
  zorvane::bench::print_audio_figures();
  return 0;
}

// Prints the console's measured figures: bytes and CPU per picture against ncurses, memory over
// many sequences, the cost of waiting and the accuracy of pauses and tones in a real terminal.
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_figures.hpp"
#include "browser_figures.hpp"
#include "console/simulated_platform.hpp"
#include "console/terminal/picture_writer.hpp"
#include "first_picture_figures.hpp"
#include "flow/program.hpp"
#include "live_figures.hpp"
#include "ncurses_peer.hpp"
#include "picture_figures.hpp"
#include "picture_sequence.hpp"
#include "process_figures.hpp"
#include "proxy_figures.hpp"
#include "tests/harness/child_process.hpp"
#include "tests/harness/process_cpu.hpp"
#include "tests/harness/pseudo_terminal.hpp"
#include "tests/support/scripted_run.hpp"
#include "window_figures.hpp"

namespace zorvane::bench {
namespace {

RenderFigures render_with_console(const std::vector<Cells>& pictures, terminal::ColorMode mode) {
  harness::ReadPseudoTerminal pty(harness::LineMode::raw);
  terminal::PictureWriter writer(mode);
  std::string frame;
  const std::chrono::nanoseconds start = harness::this_thread_cpu_time();
  for (const Cells& picture : pictures) {
    frame.clear();
    writer.write_frame(picture, BlinkPhase::shown, frame);
    pty.write_all(frame);
  }
  const double cpu_us = harness::in_microseconds(harness::this_thread_cpu_time() - start);
  return {pty.finish(), cpu_us / static_cast<double>(pictures.size())};
}

// The least CPU of some rounds, each on a fresh pseudo-terminal: a busy machine only ever adds
// to a round's time, and one pass of the pictures takes a few milliseconds.
template <typename Render>
RenderFigures least_of_rounds(Render render) {
  constexpr int rounds = 15;
  RenderFigures least = render();
  for (int round = 1; round < rounds; ++round) {
    const RenderFigures figures = render();
    if (figures.cpu_us_per_picture < least.cpu_us_per_picture) {
      least = figures;
    }
  }
  return least;
}

void print_render_figures() {
  const std::vector<Cells> pictures = pictures_of_start_up_and_six_sequences();
  std::printf("Pictures of the start-up and one sequence of each make: %zu\n\n", pictures.size());
  std::printf("| renderer | bytes written | CPU per picture (least of 15 rounds) |\n");
  std::printf("| --- | ---: | ---: |\n");
  const auto row = [](const char* name, const RenderFigures& figures) {
    std::printf("| %s | %zu | %.1f us |\n", name, figures.bytes, figures.cpu_us_per_picture);
  };
  const auto console_in = [&pictures](terminal::ColorMode mode) {
    return least_of_rounds([&pictures, mode] { return render_with_console(pictures, mode); });
  };
  row("zorvane, 16 colours", console_in(terminal::ColorMode::ansi16));
  row("zorvane, 256 colours", console_in(terminal::ColorMode::indexed256));
  row("zorvane, 24-bit colour", console_in(terminal::ColorMode::direct_rgb));
  row("ncurses, 16 colours",
      least_of_rounds([&pictures] { return render_with_ncurses(pictures); }));
  std::printf("\n");
}

// The key for each wait for a key: the splash takes the first; then each sequence a make and
// a key for each of its four waits, the makes in turn; after the last, Q.
std::optional<KeyEvent> key_of_sequences(std::size_t key_wait, int sequences) {
  if (key_wait == 0) {
    return SimulatedPlatform::character('\r');
  }
  const std::string makes = "PMNTIE";
  const std::size_t sequence = (key_wait - 1) / 5;
  if ((key_wait - 1) % 5 != 0) {
    return SimulatedPlatform::character('x');
  }
  return SimulatedPlatform::character(
      sequence == static_cast<std::size_t>(sequences) ? 'Q' : makes[sequence % makes.size()]);
}

// Peak resident memory of a fresh process after a number of sequences, in KiB.
long peak_kib_after_sequences(int sequences) {
  std::array<int, 2> report{-1, -1};
  if (pipe(report.data()) != 0) {
    return -1;
  }
  const harness::Child child(
      [&] {
        testing::ScriptedRun run;
        run.keep(testing::Pictures::not_kept);
        run.then_from(
            [sequences](std::size_t key_wait) { return key_of_sequences(key_wait, sequences); });
        run.on_each_wait(
            [&run](const testing::WaitContext& /*wait*/) { run.platform().clear_logs(); });
        run.run();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long peak_kib = usage.ru_maxrss;
        const ssize_t written = write(report[1], &peak_kib, sizeof peak_kib);
        _exit(written == sizeof peak_kib ? 0 : 1);
      },
      harness::Ending::wait);
  close(report[1]);
  long peak_kib = -1;
  if (read(report[0], &peak_kib, sizeof peak_kib) != sizeof peak_kib) {
    peak_kib = -1;
  }
  close(report[0]);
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
#ifdef ZORVANE_BROWSER_FIGURES
  // The page's figures alone, for work on the page.
  if (argc > 1 && std::string_view(argv[1]) == "--page") {
    zorvane::bench::print_browser_figures();
    return 0;
  }
#endif
  zorvane::bench::print_render_figures();
  zorvane::bench::print_picture_bound_figures();
  zorvane::bench::print_memory_figures();
  zorvane::bench::print_window_figures();
#ifdef ZORVANE_BROWSER_FIGURES
  zorvane::bench::print_browser_figures();
  zorvane::bench::print_proxy_figures();
#endif
  zorvane::bench::print_first_picture_figures();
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

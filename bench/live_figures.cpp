/*
 * Forks the whole program into a pseudo-terminal and measures its CPU time at rest and the real
 * length of its pauses. In the child, a wrapper round the key source writes fixed-size records
 * into a pipe. The parent reads them up to the next wait for a key, which tells it that the
 * program is idle and ready for a press. Pauses met on the way pile up in LiveRun, so their table
 * is printed last.
 */
#include "live_figures.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/tone_device.hpp"
#include "console/console.hpp"
#include "console/steady_clock.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "flow/program.hpp"
#include "tests/harness/process_cpu.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::bench {
namespace {

// What the program under measurement reports through its pipe, one record per event.
struct Report {
  enum class Kind : std::uint8_t { wait_begins, pause_ends, audio_device };
  Kind kind = Kind::wait_begins;
  WaitPurpose purpose = WaitPurpose::poll;
  // For a wait, its length in ticks; an audio_device record carries 1 here when the tones have a
  // device and 0 when they do not.
  std::int64_t pause_ticks = 0;
  std::int64_t begin_cycles = 0;
  std::int64_t end_cycles = 0;
  bool ended_by_key_down = false;
};

// The raw bytes can be read back as a Report because both ends of the pipe are the same binary on
// either side of a fork. A record is far smaller than PIPE_BUF, so it enters the pipe whole.
void send(int fd, const Report& report) {
  const ssize_t written = write(fd, &report, sizeof report);
  (void)written;  // the measuring side reads what arrives; the program goes on regardless
}

// Wraps the terminal's key source and reports every wait and how each pause ended.
class ReportingKeySource final : public KeySource {
 public:
  ReportingKeySource(KeySource& inner, const Clock& clock, int fd)
      : inner_(inner), clock_(clock), fd_(fd) {}

  std::optional<KeyDown> next_key_down(const Wait& wait) override {
    // Read before the record is sent, so the time of that write falls inside the measured pause.
    const Instant begin = clock_.now();
    if (wait.purpose != WaitPurpose::poll) {
      send(fd_, Report{Report::Kind::wait_begins, wait.purpose, wait.pause_ticks, begin.count()});
    }
    std::optional<KeyDown> key_down = inner_.next_key_down(wait);
    // A pause needs this second record for its length. For a wait for a key the record sent
    // beforehand is enough, since it tells the reader that the program is now idle.
    if (wait.purpose == WaitPurpose::pause) {
      send(fd_, Report{Report::Kind::pause_ends, wait.purpose, wait.pause_ticks, begin.count(),
                       clock_.now().count(), key_down.has_value()});
    }
    return key_down;
  }

 private:
  KeySource& inner_;
  const Clock& clock_;
  int fd_;
};

[[noreturn]] void run_reporting_program(int fd) {
  const SteadyClock clock;
  const std::unique_ptr<TerminalPlatform> terminal = TerminalPlatform::open(clock);
  if (!terminal) {
    // _exit keeps the child from flushing printf text inherited in the parent's buffers.
    _exit(1);
  }
  const std::unique_ptr<TonePlayer> tones = open_tone_device(clock);
  const bool on_device = dynamic_cast<const AudioDeviceTonePlayer*>(tones.get()) != nullptr;
  send(fd, Report{Report::Kind::audio_device, WaitPurpose::poll, on_device ? 1 : 0});
  ReportingKeySource keys(*terminal, clock, fd);
  Console console(Platform{*terminal, keys, clock, *tones, *terminal});
  run_program(console);
  _exit(0);
}

// The reporting program in a pseudo-terminal of its own, forked from this process, with TERM
// set for it; the terminal's output is read and dropped.
class LiveRun {
 public:
  explicit LiveRun(const char* term)
      : reports_(report_pipe(term)),
        terminal_([this] { run_reporting_program(reports_[1]); }, harness::Ending::wait) {
    // With the parent's copy of the write end closed, read returns 0 once the program has gone;
    // otherwise until_key_wait would block for good.
    close(reports_[1]);
  }
  ~LiveRun() {
    // The read end stays open until the program has ended, as a write to a pipe without a reader
    // raises SIGPIPE.
    terminal_.program().wait_for_end();
    close(reports_[0]);
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;
  LiveRun(LiveRun&&) = delete;
  LiveRun& operator=(LiveRun&&) = delete;

  // Reads reports up to the next wait for a key.
  bool until_key_wait() {
    Report report;
    while (read(reports_[0], &report, sizeof report) == sizeof report) {
      if (report.kind == Report::Kind::audio_device) {
        on_device_ = report.pause_ticks != 0;
      } else if (report.kind == Report::Kind::pause_ends) {
        pauses_.push_back(report);
      } else if (report.purpose == WaitPurpose::key_event) {
        return true;
      }
    }
    return false;
  }
  void press(char key) const { terminal_.type(std::string(1, key)); }
  // Every thread's, the audio device's included.
  [[nodiscard]] double cpu_ms_over(std::chrono::seconds span) const {
    const pid_t program = terminal_.program().pid();
    const std::chrono::nanoseconds before = harness::process_cpu_time(program);
    std::this_thread::sleep_for(span);
    return harness::in_milliseconds(harness::process_cpu_time(program) - before);
  }
  [[nodiscard]] const std::vector<Report>& pauses() const { return pauses_; }
  // False when the tones are kept in silence.
  [[nodiscard]] bool on_device() const { return on_device_; }

 private:
  // The pipe of the reports; TERM is set here, before the fork, for the program to read.
  static std::array<int, 2> report_pipe(const char* term) {
    std::array<int, 2> report{-1, -1};
    if (pipe(report.data()) != 0) {
      std::exit(1);
    }
    setenv("TERM", term, 1);
    return report;
  }

  // Declared before terminal_, because members are initialised in this order and the fork needs
  // the pipe and TERM in place.
  std::array<int, 2> reports_;
  harness::ReadPseudoTerminal terminal_;
  std::vector<Report> pauses_;
  bool on_device_ = false;
};

void print_pause_figures(const std::vector<Report>& pauses) {
  std::printf("| pause | full pauses | shortest | longest | allowed | most past the allowed |\n");
  std::printf("| --- | ---: | ---: | ---: | --- | ---: |\n");
  for (const std::int64_t asked : {std::int64_t{18}, std::int64_t{55}}) {
    double shortest = 1e9;
    double longest = 0;
    int count = 0;
    for (const Report& pause : pauses) {
      // A pause cut short by a key says nothing about timing, so it is left out.
      if (pause.pause_ticks != asked || pause.ended_by_key_down) {
        continue;
      }
      const double periods = static_cast<double>(pause.end_cycles - pause.begin_cycles) /
                             static_cast<double>(cycles_per_tick);
      shortest = std::min(shortest, periods);
      longest = std::max(longest, periods);
      ++count;
    }
    // Pauses no longer than asked give 0. At 182 ticks for ten seconds a tick is about 54.9 ms, so
    // a longest pause of 18.25 ticks for 18 asked is 0.25 ticks over, or 13.7 ms.
    const double overrun_ms = std::max(0.0, longest - static_cast<double>(asked)) *
                              static_cast<double>(cycles_per_tick) * 1e3 / timer_hz;
    std::printf(
        "| sleep_seconds(%d) | %d | %.3f ticks | %.3f ticks | %lld to %lld ticks | %.2f ms |\n",
        asked == 18 ? 1 : 3, count, shortest, longest, static_cast<long long>(asked - 1),
        static_cast<long long>(asked), overrun_ms);
  }
  std::printf("\n");
}

}  // namespace

void print_live_figures(const char* term) {
  LiveRun run(term);
  std::printf("Live run in a pseudo-terminal, TERM=%s\n\n", term);
  if (!run.until_key_wait()) {
    std::printf("the program did not reach the splash's wait\n");
    return;
  }
  const double splash_ms = run.cpu_ms_over(std::chrono::seconds(10));
  run.press('\r');
  run.until_key_wait();
  const double menu_ms = run.cpu_ms_over(std::chrono::seconds(10));
  // One key per wait: P picks the make and four x answer its prompts. Typing them all at once
  // could end a pause early and drop it from the table.
  for (const char key : std::string("Pxxxx")) {
    run.press(key);
    run.until_key_wait();
  }
  run.press('Q');
  // Reads on after the last key, so that pauses on the way out are collected too.
  run.until_key_wait();
  std::printf("| 10-second wait | CPU used |\n| --- | ---: |\n");
  std::printf("| at the make menu (nothing blinks) | %.3f ms |\n", menu_ms);
  std::printf("| at the splash (its warning blinks) | %.3f ms |\n\n", splash_ms);
  print_pause_figures(run.pauses());
  std::printf("%s\n\n", run.on_device()
                            ? "The tones played on the audio device."
                            : "No audio device opened: the tones were kept in silence.");
}

}  // namespace zorvane::bench

/*
 * Runs the real binary in a pseudo-terminal and reads its memory from /proc while it rests at the
 * make menu, once after start-up and once after a whole sequence. Progress is followed by waiting
 * for known text in the output before the next key is typed. Apart from that, FullCpuLoad keeps
 * the cores busy with spinning child processes.
 */
#include "process_figures.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/child_process.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::bench {

namespace {

using std::chrono::milliseconds;

// The real binary in a pseudo-terminal of 80 x 25 whose output is read and kept.
class RunningProgram {
 public:
  // The arguments and environment are built before terminal_ starts the child, so all the child
  // does is exec. That relies on exec_arguments_ being declared first.
  explicit RunningProgram(const char* term)
      : exec_arguments_(harness::Command{ZORVANE_BINARY, {}, environment_with_term(term)}),
        terminal_([this] { exec_arguments_.exec(); }, harness::Ending::terminate) {}

  bool until_shown(const std::string& text) { return terminal_.wait_for_output(text); }
  void type(const std::string& keys) const { terminal_.type(keys); }
  // A field of /proc/<pid>/status, in kB; the [heap] mapping's resident size as "Heap".
  [[nodiscard]] long status_kib(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // The colon makes the whole field name match. strtol then skips the blanks and stops at the
      // unit, so "VmRSS:   5120 kB" gives 5120. A missing file or field gives -1.
      if (line.rfind(field + ":", 0) == 0) {
        return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
      }
    }
    return -1;
  }
  // In smaps a mapping's header line is followed by its own fields, so the first Rss line after
  // the [heap] header is the heap's. Without a heap mapping the result is 0.
  [[nodiscard]] long heap_kib() const {
    std::ifstream maps("/proc/" + std::to_string(pid()) + "/smaps");
    std::string line;
    bool in_heap = false;
    while (std::getline(maps, line)) {
      if (line.find(" [heap]") != std::string::npos) {
        in_heap = true;
      } else if (in_heap && line.rfind("Rss:", 0) == 0) {
        return std::strtol(line.c_str() + 4, nullptr, 10);
      }
    }
    return 0;
  }

 private:
  // This process's environment with the TERM given.
  static std::vector<std::string> environment_with_term(const char* term) {
    std::vector<std::string> environment = {std::string("TERM=") + term};
    for (std::string& entry : harness::this_environment()) {
      // The inherited TERM is left out so that the program finds a single entry, the one given.
      if (entry.rfind("TERM=", 0) != 0) {
        environment.push_back(std::move(entry));
      }
    }
    return environment;
  }
  [[nodiscard]] pid_t pid() const { return terminal_.program().pid(); }

  harness::ExecArguments exec_arguments_;
  harness::ReadPseudoTerminal terminal_;
};

void print_row(const char* where, const RunningProgram& program) {
  std::printf("| %s | %ld kB | %ld kB | %ld kB | %ld kB | %ld kB |\n", where,
              program.status_kib("VmRSS"), program.status_kib("RssAnon"), program.heap_kib(),
              program.status_kib("RssFile"), program.status_kib("VmHWM"));
}

}  // namespace

void print_process_memory_figures(const char* term) {
  RunningProgram program(term);
  std::printf("The zorvane process in a pseudo-terminal, TERM=%s, as ps and /proc show it:\n\n",
              term);
  std::printf(
      "| where | VmRSS | of it anonymous | of that the heap | of it files (libraries) "
      "| VmHWM (peak) |\n| --- | ---: | ---: | ---: | ---: | ---: |\n");
  if (!program.until_shown("to Continue")) {
    std::printf("the program did not reach the splash's wait\n\n");
    return;
  }
  program.type("\r");
  if (!program.until_shown("Determine type")) {
    std::printf("the program did not reach the make menu\n\n");
    return;
  }
  // The text can be on screen before the program has finished drawing, so it gets a moment to
  // settle at its wait.
  std::this_thread::sleep_for(milliseconds(300));
  print_row("the make menu after start-up", program);
  // A Motorola sequence typed ahead: the attach prompt, the model menu, the timeout dialog and
  // the remove prompt each take a key; the link dialog's four seconds of pauses run in full.
  program.type("Mxxxx");
  // The menu's text has been in the output since start-up, so this wait goes by time: seven
  // seconds cover the four of pauses with three to spare.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  print_row("the make menu after one sequence", program);
  program.type("Q");
  std::printf("\n");
}

FullCpuLoad::FullCpuLoad() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, in which case no spinner starts.
  for (long core = 0; core < cores; ++core) {
    spinners_.push_back(std::make_unique<harness::Child>([] {
      // volatile makes each turn a real memory access, so the compiler cannot drop the loop.
      volatile unsigned long turns = 0;
      while (true) {
        turns = turns + 1;
      }
    }));
  }
}

FullCpuLoad::~FullCpuLoad() = default;

}  // namespace zorvane::bench

#include "process_figures.hpp"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace zorvane::bench {

namespace {

using std::chrono::milliseconds;

// The real binary in a pseudo-terminal of 80 x 25 whose output is read and kept.
class RunningProgram {
 public:
  explicit RunningProgram(const char* term) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&controller_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      execl(ZORVANE_BINARY, ZORVANE_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    reader_ = std::thread([this] { read_output(); });
  }
  ~RunningProgram() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(controller_);
    reader_.join();
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Waits until the output holds a text, for up to the guard time.
  bool until_shown(const std::string& text) const {
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up_at) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (output_.find(text, searched_from_) != std::string::npos) {
          searched_from_ = output_.size();
          return true;
        }
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }
  void type(const std::string& keys) const {
    [[maybe_unused]] const ssize_t put = write(controller_, keys.data(), keys.size());
  }
  // A field of /proc/<pid>/status, in kB; the [heap] mapping's resident size as "Heap".
  [[nodiscard]] long status_kib(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field + ":", 0) == 0) {
        return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
      }
    }
    return -1;
  }
  [[nodiscard]] long heap_kib() const {
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/smaps");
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
  void read_output() {
    char buffer[4096];
    while (true) {
      const ssize_t got = read(controller_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return;
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  int controller_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
  mutable std::size_t searched_from_ = 0;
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
  std::this_thread::sleep_for(milliseconds(300));
  print_row("the make menu after start-up", program);
  // A Motorola sequence typed ahead: the attach prompt, the model menu, the timeout dialog and
  // the remove prompt each take a key; the link dialog's four seconds of pauses run in full.
  program.type("Mxxxx");
  std::this_thread::sleep_for(std::chrono::seconds(7));
  print_row("the make menu after one sequence", program);
  program.type("Q");
  std::printf("\n");
}

FullCpuLoad::FullCpuLoad() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  for (long core = 0; core < cores; ++core) {
    const pid_t spinner = fork();
    if (spinner == 0) {
      volatile unsigned long turns = 0;
      while (true) {
        turns = turns + 1;
      }
    }
    spinners_.push_back(spinner);
  }
}

FullCpuLoad::~FullCpuLoad() {
  for (const pid_t spinner : spinners_) {
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
  }
}

}  // namespace zorvane::bench

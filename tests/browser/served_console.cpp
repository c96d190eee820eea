#include "served_console.hpp"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "process_cpu.hpp"

namespace zorvane::browser_e2e {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Ended by a signal, the status a shell would give.
int exit_status_or_signal(int wait_status) {
  // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  return harness::exit_status_of(wait_status).value_or(128 + WTERMSIG(wait_status));
}

// The entries of a folder under /proc, as many as the process has threads or descriptors.
int entries_in(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    return 0;
  }
  int count = 0;
  while (const dirent* entry = readdir(folder)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(folder);
  return count;
}

}  // namespace

std::unique_ptr<ServedConsole> ServedConsole::start(const std::string& serve_value,
                                                    const std::vector<std::string>& more_arguments,
                                                    std::string& why_not, int descriptor_limit) {
  std::unique_ptr<ServedConsole> served(new ServedConsole());
  std::vector<std::string> arguments = {"--serve", serve_value};
  arguments.insert(arguments.end(), more_arguments.begin(), more_arguments.end());
  harness::Command command{ZORVANE_BINARY, arguments, harness::this_environment()};
  if (descriptor_limit > 0) {
    // The shell sets the limit and becomes the binary, with the same process id.
    arguments.insert(
        arguments.begin(),
        {"-c", "ulimit -n " + std::to_string(descriptor_limit) + " && exec \"$0\" \"$@\"",
         ZORVANE_BINARY});
    command = harness::Command{"/bin/sh", arguments, harness::this_environment()};
  }
  served->process_ = std::make_unique<harness::PipedChild>(command, harness::Ending::kill,
                                                           harness::StandardError::piped);
  served->error_reader_ = std::thread([raw = served.get()] { raw->read_errors(); });
  harness::LineReader(served->process_->output()).next(served->serving_line_, milliseconds(10000));
  // "... at http://ADDRESS:PORT/ (Ctrl+C ends)": the port stands after the last colon.
  const std::size_t address_end = served->serving_line_.find("/ (Ctrl+C ends)");
  const std::size_t colon = address_end == std::string::npos
                                ? std::string::npos
                                : served->serving_line_.rfind(':', address_end);
  if (colon == std::string::npos) {
    why_not = "no serving line; it said: " + served->serving_line_;
    return nullptr;
  }
  const std::size_t port_at = colon + 1;
  served->port_ = std::atoi(served->serving_line_.c_str() + port_at);
  return served;
}

ServedConsole::~ServedConsole() {
  if (process_) {
    // The kill must come before the join: the reader thread ends when the pipe does, so joining
    // first would wait for as long as the program ran.
    process_->child().end_with(SIGKILL);
  }
  if (error_reader_.joinable()) {
    error_reader_.join();
  }
}

std::string ServedConsole::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

int ServedConsole::thread_count() const {
  return entries_in("/proc/" + std::to_string(pid()) + "/task");
}

long ServedConsole::resident_kb() const {
  std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      // The 6 is the length of "VmRSS:"; atol skips the blanks before the number and stops at the
      // unit.
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

double ServedConsole::cpu_ms() const {
  return harness::in_milliseconds(harness::process_cpu_time(pid()));
}

int ServedConsole::descriptor_count() const {
  return entries_in("/proc/" + std::to_string(pid()) + "/fd");
}

namespace {

// A descriptor of this process for the other's descriptor; -1 when there is none or it may not
// be taken.
class BorrowedDescriptor {
 public:
  BorrowedDescriptor(int process_descriptor, int descriptor)
      : own_(static_cast<int>(syscall(SYS_pidfd_getfd, process_descriptor, descriptor, 0))) {}
  BorrowedDescriptor(const BorrowedDescriptor&) = delete;
  BorrowedDescriptor& operator=(const BorrowedDescriptor&) = delete;
  BorrowedDescriptor(BorrowedDescriptor&&) = delete;
  BorrowedDescriptor& operator=(BorrowedDescriptor&&) = delete;
  ~BorrowedDescriptor() {
    if (own_ >= 0) {
      close(own_);
    }
  }
  [[nodiscard]] int get() const { return own_; }

 private:
  int own_;
};

int peer_port_of(int socket_descriptor) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(socket_descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(peer.sin_port);
}

}  // namespace

std::optional<bool> ServedConsole::sends_at_once_to(int client_port) const {
  const int process_descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid(), 0));
  if (process_descriptor < 0) {
    return std::nullopt;
  }
  std::optional<bool> at_once;
  const std::string descriptors = "/proc/" + std::to_string(pid()) + "/fd";
  if (DIR* directory = opendir(descriptors.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const BorrowedDescriptor socket(process_descriptor, std::atoi(entry->d_name));
      if (socket.get() < 0 || peer_port_of(socket.get()) != client_port) {
        continue;
      }
      int no_delay = 0;
      socklen_t length = sizeof no_delay;
      if (getsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &length) == 0) {
        at_once = no_delay != 0;
      }
    }
    closedir(directory);
  }
  close(process_descriptor);
  return at_once;
}

// Waits for exactly this count, not at least or at most. The count is looked at before the clock,
// so even a limit of 0 gets one look.
bool ServedConsole::wait_for_threads(int count, int limit_ms) const {
  const auto give_up = steady_clock::now() + milliseconds(limit_ms);
  while (thread_count() != count) {
    if (steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

std::vector<std::string> ServedConsole::error_lines() const {
  const std::lock_guard lock(errors_mutex_);
  std::vector<std::string> lines;
  std::istringstream text(errors_);
  std::string line;
  while (std::getline(text, line)) {
    lines.push_back(line);
  }
  return lines;
}

bool ServedConsole::wait_for_error_line(const std::string& text, int limit_ms) const {
  const auto give_up = steady_clock::now() + milliseconds(limit_ms);
  while (true) {
    {
      const std::lock_guard lock(errors_mutex_);
      if (errors_.find(text) != std::string::npos) {
        return true;
      }
    }
    if (steady_clock::now() >= give_up) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::optional<int> ServedConsole::stop(int signal_number, int limit_ms) {
  harness::Child& child = process_->child();
  if (child.running()) {
    kill(child.pid(), signal_number);
  }
  const std::optional<int> status = child.wait_for_end(milliseconds(limit_ms));
  if (!status) {
    // The child outlived the limit; it is left running, and the destructor kills it.
    return std::nullopt;
  }
  return exit_status_or_signal(*status);
}

void ServedConsole::read_errors() {
  std::array<char, 4096> bytes{};
  ssize_t count = 0;
  while ((count = read(process_->errors(), bytes.data(), bytes.size())) > 0) {
    // Locked only after read() returns, since read() may block for long and the waiting methods
    // need the lock meanwhile.
    const std::lock_guard lock(errors_mutex_);
    errors_.append(bytes.data(), static_cast<std::size_t>(count));
  }
}

Outcome run_binary(const std::vector<std::string>& arguments) {
  return harness::run_to_end(ZORVANE_BINARY, arguments, harness::this_environment());
}

}  // namespace zorvane::browser_e2e

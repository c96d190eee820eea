#include "served_console.hpp"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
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

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& each : strings) {
    pointers.push_back(each.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawn(std::vector<std::string> arguments, int& output_fd, int& error_fd) {
  std::array<int, 2> output{};
  std::array<int, 2> errors{};
  if (pipe(output.data()) != 0 || pipe(errors.data()) != 0) {
    return -1;
  }
  arguments.insert(arguments.begin(), ZORVANE_BINARY);
  const std::vector<char*> argv = pointers_to(arguments);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(output[0]);
    close(errors[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  close(errors[1]);
  output_fd = output[0];
  error_fd = errors[0];
  return child;
}

// What the descriptor gives within the limit: up to a line end, or to its end.
std::string read_until(int fd, bool stop_at_line_end, int limit_ms) {
  std::string text;
  const auto give_up = steady_clock::now() + milliseconds(limit_ms);
  while (steady_clock::now() < give_up) {
    pollfd ready{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(give_up - steady_clock::now());
    if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) {
      continue;
    }
    std::array<char, 4096> bytes{};
    const ssize_t count = read(fd, bytes.data(), stop_at_line_end ? 1 : bytes.size());
    if (count <= 0) {
      break;
    }
    text.append(bytes.data(), static_cast<std::size_t>(count));
    if (stop_at_line_end && text.back() == '\n') {
      break;
    }
  }
  return text;
}

std::optional<int> wait_for_exit(pid_t pid, int limit_ms) {
  const auto give_up = steady_clock::now() + milliseconds(limit_ms);
  while (steady_clock::now() < give_up) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<ServedConsole> ServedConsole::start(const std::string& serve_value,
                                                    const std::vector<std::string>& more_arguments,
                                                    std::string& why_not) {
  std::unique_ptr<ServedConsole> served(new ServedConsole());
  std::vector<std::string> arguments = {"--serve", serve_value};
  arguments.insert(arguments.end(), more_arguments.begin(), more_arguments.end());
  int output_fd = -1;
  served->pid_ = spawn(arguments, output_fd, served->error_fd_);
  if (served->pid_ < 0) {
    why_not = "cannot start the binary";
    return nullptr;
  }
  served->error_reader_ = std::thread([raw = served.get()] { raw->read_errors(); });
  served->serving_line_ = read_until(output_fd, true, 10000);
  close(output_fd);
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
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for_exit(pid_, 5000);
  }
  if (error_reader_.joinable()) {
    error_reader_.join();
  }
  if (error_fd_ >= 0) {
    close(error_fd_);
  }
}

std::string ServedConsole::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

int ServedConsole::thread_count() const {
  const std::string path = "/proc/" + std::to_string(pid_) + "/task";
  DIR* tasks = opendir(path.c_str());
  if (tasks == nullptr) {
    return 0;
  }
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(tasks);
  return count;
}

long ServedConsole::resident_kb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

double ServedConsole::cpu_ms() const {
  return harness::in_milliseconds(harness::process_cpu_time(pid_));
}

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
  while (steady_clock::now() < give_up) {
    {
      const std::lock_guard lock(errors_mutex_);
      if (errors_.find(text) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

std::optional<int> ServedConsole::stop(int signal_number, int limit_ms) {
  kill(pid_, signal_number);
  const std::optional<int> status = wait_for_exit(pid_, limit_ms);
  if (status) {
    pid_ = -1;
  }
  return status;
}

void ServedConsole::read_errors() {
  std::array<char, 4096> bytes{};
  ssize_t count = 0;
  while ((count = read(error_fd_, bytes.data(), bytes.size())) > 0) {
    const std::lock_guard lock(errors_mutex_);
    errors_.append(bytes.data(), static_cast<std::size_t>(count));
  }
}

Outcome run_binary(const std::vector<std::string>& arguments, int limit_ms) {
  int output_fd = -1;
  int error_fd = -1;
  const pid_t child = spawn(arguments, output_fd, error_fd);
  Outcome outcome;
  outcome.output = read_until(output_fd, false, limit_ms);
  outcome.errors = read_until(error_fd, false, limit_ms);
  close(output_fd);
  close(error_fd);
  outcome.status = wait_for_exit(child, limit_ms).value_or(-1);
  if (outcome.status == -1) {
    kill(child, SIGKILL);
    wait_for_exit(child, 5000);
  }
  return outcome;
}

}  // namespace zorvane::browser_e2e

#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zorvane::harness {

namespace {

// A pipe's two ends; either is -1 once closed. Both are closed on exec, so that a child holds
// only the end it is given as a standard stream, and a pipe ends when the test closes its end.
struct Pipe {
  Pipe() {
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe");
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  Pipe(Pipe&&) = delete;
  Pipe& operator=(Pipe&&) = delete;
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
  void close_end(int end) {
    if (ends.at(end) >= 0) {
      close(ends.at(end));
      ends.at(end) = -1;
    }
  }
  [[nodiscard]] int reading() const { return ends[0]; }
  [[nodiscard]] int writing() const { return ends[1]; }

  std::array<int, 2> ends{-1, -1};
};

// Takes what the descriptors give, as it comes, until each has ended.
void read_together(std::array<int, 2> fds, std::array<std::string*, 2> texts) {
  std::array<char, 4096> bytes{};
  while (fds[0] >= 0 || fds[1] >= 0) {
    std::array<pollfd, 2> ready{pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0}};
    if (poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (std::size_t each = 0; each < ready.size(); ++each) {
      if (fds.at(each) < 0 || (ready.at(each).revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      const ssize_t count = read(fds.at(each), bytes.data(), bytes.size());
      if (count > 0) {
        texts.at(each)->append(bytes.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        fds.at(each) = -1;
      }
    }
  }
}

}  // namespace

std::vector<std::string> passed_on(std::initializer_list<const char*> names) {
  std::vector<std::string> entries;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) {
      entries.push_back(std::string(name) + "=" + value);
    }
  }
  return entries;
}

std::vector<std::string> this_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

ExecArguments::ExecArguments(const Command& command) {
  strings_.push_back(command.program);
  strings_.insert(strings_.end(), command.arguments.begin(), command.arguments.end());
  strings_.insert(strings_.end(), command.environment.begin(), command.environment.end());
  const std::size_t argument_count = 1 + command.arguments.size();
  for (std::size_t index = 0; index < strings_.size(); ++index) {
    (index < argument_count ? argv_ : envp_).push_back(strings_[index].data());
  }
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

void ExecArguments::exec() const {
  if (std::strchr(argv_[0], '/') != nullptr) {
    execve(argv_[0], argv_.data(), envp_.data());
  } else {
    execvpe(argv_[0], argv_.data(), envp_.data());
  }
  _exit(127);
}

Child::Child(const std::function<void()>& in_child, Ending ending) : ending_(ending) {
  pid_ = fork();
  if (pid_ == 0) {
    in_child();
    _exit(0);
  }
  if (pid_ < 0) {
    throw std::runtime_error("cannot fork");
  }
}

Child::~Child() {
  if (status_) {
    return;
  }
  if (ending_ == Ending::kill) {
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
  } else if (ending_ == Ending::terminate) {
    kill(pid_, SIGTERM);
  }
  wait_for_end();
}

std::optional<int> Child::wait_for_end(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!status_ && running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int Child::wait_for_end() {
  while (!status_) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    if (ended == pid_) {
      status_ = status;
    } else if (ended < 0 && errno != EINTR) {
      status_ = -1;
    }
  }
  return *status_;
}

bool Child::running() {
  int status = 0;
  if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
  }
  return !status_;
}

int Child::end_with(int signal_number) {
  if (!status_) {
    kill(pid_, signal_number);
  }
  return wait_for_end();
}

std::optional<int> exit_status_of(int wait_status) {
  if (!WIFEXITED(wait_status)) {
    return std::nullopt;
  }
  return WEXITSTATUS(wait_status);
}

void take_as_standard_streams(int input, int output, int errors) {
  const std::array<int, 3> wanted{input, output, errors};
  for (int stream = 0; stream < 3; ++stream) {
    if (wanted.at(stream) >= 0) {
      dup2(wanted.at(stream), stream);
    }
  }
}

ChildOutcome run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, ChildStreams streams) {
  Pipe input;
  Pipe output;
  Pipe errors;
  const ExecArguments exec_arguments(Command{program, arguments, environment});
  Child child(
      [&] {
        take_as_standard_streams(streams.input >= 0 ? streams.input : input.reading(),
                                 streams.output >= 0 ? streams.output : output.writing(),
                                 errors.writing());
        exec_arguments.exec();
      },
      Ending::wait);
  input.close_end(0);
  input.close_end(1);
  output.close_end(1);
  errors.close_end(1);
  ChildOutcome outcome;
  read_together({output.reading(), errors.reading()}, {&outcome.output, &outcome.errors});
  outcome.status = exit_status_of(child.wait_for_end()).value_or(-1);
  return outcome;
}

}  // namespace zorvane::harness

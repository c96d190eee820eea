/*
 * Starts child processes with fork and exec, feeds and reads them through pipes, and collects
 * their wait statuses. A command is first laid out as exec's arrays, then a forked child puts its
 * pipe ends on its standard streams and execs, while the parent closes those same ends so that
 * end-of-file can arrive. The optional status in a child object is the shared state: it is filled
 * once, when the process is reaped, and from then on no signal or wait uses that process id.
 */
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

// Takes what the descriptors give, as it comes, until each has ended.
void read_together(std::array<int, 2> fds, std::array<std::string*, 2> texts) {
  std::array<char, 4096> bytes{};
  while (fds[0] >= 0 || fds[1] >= 0) {
    // A negative descriptor is skipped by poll, so a stream that has ended stays in the array as
    // -1 while the other is still read.
    std::array<pollfd, 2> ready{pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0}};
    if (poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (std::size_t each = 0; each < ready.size(); ++each) {
      // A hang-up may come with bytes still in the pipe, so it leads to a read as well; only a
      // read of 0, or an error other than EINTR, ends the stream.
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

Pipe::Pipe() {
  if (pipe2(ends_.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
}

Pipe::~Pipe() {
  close_reading();
  close_writing();
}

void Pipe::close_end(std::size_t end) {
  // The -1 makes a second close do nothing. Without it, the destructor could close an unrelated
  // descriptor that has since been given the same number.
  if (ends_.at(end) >= 0) {
    close(ends_.at(end));
    ends_.at(end) = -1;
  }
}

// An unset name is left out, while one set to nothing still gives an entry, "NAME=".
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
  // Pointers are taken only once strings_ is complete, since a push that made the vector grow
  // would move the strings and leave earlier pointers dangling. With two arguments argument_count
  // is 3, so indexes 0 to 2 go to argv_ and the rest to envp_.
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
    // The search uses the PATH of the calling process, not the one in the command's environment.
    execvpe(argv_[0], argv_.data(), envp_.data());
  }
  _exit(127);
}

// The function runs in the forked copy, which leaves by _exit so that it neither runs the parent's
// exit handlers nor flushes its copied stdio buffers a second time.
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
  // Once reaped, the process id may belong to another process, so nothing may be sent to it.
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

// Polls every 10 ms through running(), which stores the status. The child is checked before the
// clock, so even a limit of zero notices one that has already ended.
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
      // With no child left to wait for, -1 ends the loop; exit_status_of() reads that value as no
      // exit status.
      status_ = -1;
    }
  }
  return *status_;
}

// Not a pure query: finding the child ended also reaps it and keeps its status for the later
// waits.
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

PipedChild::PipedChild(const Command& command, Ending ending, StandardError standard_error)
    : errors_(standard_error == StandardError::piped ? std::make_unique<Pipe>() : nullptr) {
  const ExecArguments exec_arguments(command);
  const int errors_end = errors_ ? errors_->writing() : -1;
  child_ = std::make_unique<Child>(
      [&] {
        take_as_standard_streams(input_.reading(), output_.writing(), errors_end);
        exec_arguments.exec();
      },
      ending);
  // The child has its own copies by now. If the test kept the writing end of the output open,
  // reading it would never come to an end.
  input_.close_reading();
  output_.close_writing();
  if (errors_) {
    errors_->close_writing();
  }
}

// Bytes past the line end stay in buffered_ for the next call: after "ab\ncd" arrives, this call
// gives "ab" and "cd" waits for its line end.
LineRead LineReader::next(std::string& line, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::size_t line_end = std::string::npos;
  LineRead read_as = LineRead::line;
  while ((line_end = buffered_.find('\n')) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() < 0) {
      read_as = LineRead::timed_out;
      break;
    }
    pollfd ready{fd_, POLLIN, 0};
    // The time left was rounded down to whole milliseconds, so one is added; with 0.4 ms left,
    // poll would otherwise get 0 and the loop would spin. A time-out or an interruption goes back
    // to the check of the limit.
    if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) {
      continue;
    }
    std::array<char, 65536> bytes{};
    const ssize_t count = read(fd_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      read_as = LineRead::ended;
      break;
    }
    buffered_.append(bytes.data(), static_cast<std::size_t>(count));
  }
  // Without a line end, npos makes both calls cover the whole buffer, so the partial line is
  // handed over and not given again.
  line = buffered_.substr(0, line_end);
  buffered_.erase(0, line_end == std::string::npos ? line_end : line_end + 1);
  return read_as;
}

// On Linux an exit with 1 arrives as wait status 256 and gives 1, while a death by SIGKILL arrives
// as 9 and gives none.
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
      // The duplicate does not inherit close-on-exec, so it outlives the exec while the pipe's
      // original descriptor is closed by it.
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
  input.close_reading();
  input.close_writing();
  output.close_writing();
  errors.close_writing();
  ChildOutcome outcome;
  // Reading comes before waiting: a child blocked on a full pipe would never end, and the wait
  // would never return.
  read_together({output.reading(), errors.reading()}, {&outcome.output, &outcome.errors});
  outcome.status = exit_status_of(child.wait_for_end()).value_or(-1);
  return outcome;
}

}  // namespace zorvane::harness

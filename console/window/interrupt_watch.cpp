/*
 * Takes SIGINT out of signal context: the handler writes one byte to a pipe, and a thread blocked
 * in read pushes an SDL event for it. The handler finds the pipe through file-scope state, which
 * holds one descriptor and one replaced disposition, so it serves one watch at a time.
 */
#include "interrupt_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace zorvane::window {

namespace {

constexpr char interrupt_byte = 'i';
constexpr char stop_byte = 's';

// The handler's only reach: the pipe's writing end, and the disposition it replaced.
std::atomic<int> interrupt_fd{-1};
struct sigaction replaced {};

void on_interrupt(int /*signal_number*/) {
  // The signal can land between a failed call and its check of errno, which write may overwrite.
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written = write(interrupt_fd.load(), &interrupt_byte, 1);
  errno = saved_errno;
}

bool ignored_at_start() {
  struct sigaction current {};
  return sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

std::unique_ptr<InterruptWatch> InterruptWatch::install() {
  // One event type for the process, however often a window opens.
  static const Uint32 event_type = SDL_RegisterEvents(1);
  std::array<int, 2> fds{};
  if (ignored_at_start() || event_type == static_cast<Uint32>(-1) ||
      pipe2(fds.data(), O_CLOEXEC) != 0) {
    return nullptr;
  }
  std::unique_ptr<InterruptWatch> watch(new InterruptWatch(fds[0], fds[1], event_type));
  // Stored before the handler is installed; a SIGINT arriving between would otherwise be written
  // to -1 and lost.
  interrupt_fd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &replaced);
  return watch;
}

// relay_ is declared last, so the members its thread reads are set before it starts.
InterruptWatch::InterruptWatch(int read_fd, int write_fd, Uint32 event_type)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      event_type_(event_type),
      relay_([this] { relay(); }) {}

InterruptWatch::~InterruptWatch() {
  sigaction(SIGINT, &replaced, nullptr);
  // The stop byte queues behind earlier interrupts, so those are still pushed before the thread
  // ends.
  [[maybe_unused]] const ssize_t written = write(write_fd_, &stop_byte, 1);
  relay_.join();
  interrupt_fd.store(-1);
  close(read_fd_);
  close(write_fd_);
}

void InterruptWatch::relay() const {
  char byte = 0;
  while (true) {
    const ssize_t count = read(read_fd_, &byte, 1);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0 || byte == stop_byte) {
      return;
    }
    SDL_Event event{};
    event.type = event_type_;
    SDL_PushEvent(&event);
  }
}

}  // namespace zorvane::window

#pragma once

#include <SDL.h>

#include <memory>
#include <thread>

// SIGINT in the window is Ctrl+Break, as on the terminal. Its handler only writes into a pipe;
// a thread of the watch's own turns each one into an event in SDL's queue, which wakes the event
// wait wherever it sleeps and keeps its place among the keys.
namespace zorvane::window {

class InterruptWatch {
 public:
  // Nothing when the pipe or the thread cannot be made, or when SIGINT was ignored at the start
  // (a background job's, nohup's), which it then stays.
  static std::unique_ptr<InterruptWatch> install();

  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  InterruptWatch(InterruptWatch&&) = delete;
  InterruptWatch& operator=(InterruptWatch&&) = delete;
  // SIGINT's disposition as it was; the thread stopped.
  ~InterruptWatch();

  [[nodiscard]] bool is_interrupt(const SDL_Event& event) const {
    return event.type == event_type_;
  }

 private:
  InterruptWatch(int read_fd, int write_fd, Uint32 event_type);
  void relay() const;

  int read_fd_;
  int write_fd_;
  Uint32 event_type_;
  std::thread relay_;
};

}  // namespace zorvane::window

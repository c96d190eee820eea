#pragma once

#include <csignal>
#include <cstdint>
#include <memory>

// The signals the terminal front end acts on. Their handlers only write the signal's number
// into a pipe (the self-pipe trick), so the key source sees them in the same wait as the
// terminal's input and deals with them in the ordinary flow of the program.
namespace zorvane::terminal {

struct PendingSignals {
  int interrupts = 0;  // SIGINT: Ctrl+Break
  bool resized = false;
  bool stop_asked = false;  // SIGTSTP after the last SIGCONT, which cancels an earlier one
  bool continued = false;   // SIGCONT
  int ending_signal = 0;    // SIGTERM, SIGHUP or SIGQUIT; 0 for none

  [[nodiscard]] bool any() const {
    return interrupts > 0 || resized || stop_asked || continued || ending_signal != 0;
  }
  // The signals of both, the first ending signal first.
  void add(const PendingSignals& later) {
    interrupts += later.interrupts;
    resized = resized || later.resized;
    stop_asked = later.continued ? later.stop_asked : stop_asked || later.stop_asked;
    continued = continued || later.continued;
    if (ending_signal == 0) {
      ending_signal = later.ending_signal;
    }
  }
};

class SignalRelay {
 public:
  // Installs the handlers; nothing when the pipe cannot be made. A signal that was ignored when
  // the program started (nohup, a background job's SIGINT) stays ignored.
  static std::unique_ptr<SignalRelay> install();
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;
  SignalRelay(SignalRelay&&) = delete;
  SignalRelay& operator=(SignalRelay&&) = delete;
  // Puts the dispositions back as they were.
  ~SignalRelay();

  // Readable while signals wait to be taken.
  [[nodiscard]] int wake_fd() const { return read_fd_; }
  // The signals that came since the last call.
  [[nodiscard]] PendingSignals take() const;

  // Stops the process with SIGTSTP's default action; returns once it is continued.
  static void stop_process();
  // Stops the process as a background job that wants its terminal is stopped (SIGTTOU's default
  // action), without a call on the terminal; returns once it is continued, or at once where the
  // kernel stops no job (an orphaned process group).
  static void stop_in_background();
  // From here on SIGTTOU stops nothing: the way out must not be stopped by it.
  static void stop_no_more_for_terminal_output();
  // Ends the process by the signal's default action.
  [[noreturn]] static void end_by(int signal_number);

 private:
  SignalRelay(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}

  int read_fd_;
  int write_fd_;
};

}  // namespace zorvane::terminal

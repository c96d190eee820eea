#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/child_process.hpp"
#include "vterm_screen.hpp"

// The real zorvane binary in a pseudo-terminal, with libvterm as the terminal that shows its
// output and answers its queries. The program runs under a small job-control shell of its own,
// as it would under a real shell, so that it can be stopped and continued.
namespace zorvane::e2e {

struct LaunchOptions {
  std::string program = ZORVANE_BINARY;
  std::vector<std::string> arguments;  // after the program's name
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  std::string colorterm;  // empty: not set
  // Answer the kitty keyboard query (CSI ? u) as a terminal that speaks the protocol.
  bool speaks_keyboard_protocol = false;
  // SDL's dummy audio device, or no audio device at all (and so no audio thread that could take
  // the program's signals).
  bool with_audio_device = true;
  // The terminal's answers to queries wait until released, as on a slow link.
  bool replies_held = false;
  // SDL picks the audio device as it does by default, sound servers first (with_audio_device
  // then has no say).
  bool audio_device_chosen_by_sdl = false;
  // Standard error on the terminal too, as a shell started from it has it (otherwise a file of
  // the test's, program_errors()).
  bool errors_on_terminal = false;
  // The shell's ulimit -n (0: the test's own limit).
  int descriptor_limit = 0;
};

struct ProgramEnd {
  bool ended = false;  // false: it did not end within the guard time
  bool exited = false;
  int exit_status = 0;
  bool killed = false;
  int signal_number = 0;
};

class PtyTerminal {
 public:
  enum class Event : std::uint8_t { frame, stopped, continued, ended, timed_out };

  // Long enough for a loaded machine never to reach it; it only keeps a broken test from
  // hanging.
  static constexpr std::chrono::seconds guard{30};

  explicit PtyTerminal(const LaunchOptions& options);
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;
  PtyTerminal(PtyTerminal&&) = delete;
  PtyTerminal& operator=(PtyTerminal&&) = delete;
  ~PtyTerminal();

  // Takes the program's output up to the end of its next frame (a synchronized update, or a
  // short update written without the brackets), or up to the next change of its state. A
  // picture shown again unchanged writes nothing; the program waiting again is a frame too: its
  // main thread asleep in its poll, every byte it wrote read and every byte typed taken, after
  // it has slept more times than when the last frame's wait, or the last key typed, was seen.
  Event next_event();

  // Keys typed, and SIGINT (Ctrl+Break), are answered by a new wait.
  void type(std::string_view bytes);
  void send_signal(int signal_number);
  // The shell's bg and fg for the stopped program.
  void continue_in_background() const;
  void continue_in_foreground() const;
  // What a shell's kill sends a stopped job, with the terminal its own: the signal, then SIGCONT
  // (bash's kill %1 for SIGTERM and SIGHUP; kill -QUIT %1 then bg for the others).
  void kill_stopped_job(int signal_number) const;
  // Takes the program's output until its main thread first sleeps in its poll, and then all it
  // had written by then (false: it ended or never slept within the guard time).
  bool wait_for_program_to_sleep_in_poll();
  // The terminal stops taking the program's output, as a frozen terminal or a stalled link
  // does, and takes it again.
  void stop_taking_output() const;
  void take_output_again() const;
  // The terminal stops reading the program's output, as a terminal that hangs does: the
  // pseudo-terminal's buffer fills, and then the program's writes wait. Events are only the
  // program's stops, continues and end until it reads again.
  void stop_reading() { reading_stopped_ = true; }
  void read_again() { reading_stopped_ = false; }
  // Takes what the program has written so far, frames and all, without waiting for more.
  void take_output_written_so_far();
  // How often the program has gone to sleep in the kernel; and a wait until it sleeps again
  // after that, in a wait or in a blocked write.
  [[nodiscard]] long program_sleeps() const;
  [[nodiscard]] bool wait_for_program_to_sleep(long sleeps_before) const;
  [[nodiscard]] std::chrono::milliseconds program_cpu_time() const;
  // The bytes the program has written so far, to the terminal and elsewhere.
  [[nodiscard]] long long program_bytes_written() const;
  // Takes output until the text appears in the transcript from the given offset on.
  bool wait_for_output(std::string_view text, std::size_t from);
  // The held answers go to the program, and later ones at once.
  void release_replies();
  // The terminal changes size, as a window would: the screen first, then the kernel's size,
  // which sends SIGWINCH.
  void resize(int rows, int columns);
  // The terminal goes away: the pseudo-terminal's master side is closed.
  void hang_up();
  ProgramEnd wait_for_end();

  VtermScreen& screen() { return screen_; }
  [[nodiscard]] struct termios settings() const;
  [[nodiscard]] const struct termios& settings_before() const { return settings_before_; }
  [[nodiscard]] const std::string& transcript() const { return transcript_; }
  [[nodiscard]] std::string program_errors() const;
  [[nodiscard]] int frames() const { return frames_; }
  [[nodiscard]] bool ended() const { return end_.ended; }

 private:
  bool take_output();
  bool feed_one_frame();
  void feed(std::size_t length);
  bool loose_update_ended();
  bool end_frame();
  void answer_queries();
  void answer(std::string_view bytes);
  void put(std::string_view bytes) const;
  void expect_a_new_wait(std::size_t bytes_to_read);
  bool program_waits_again();
  void take_status();

  LaunchOptions options_;
  VtermScreen screen_;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  int status_fd_ = -1;
  int command_fd_ = -1;
  std::unique_ptr<harness::Child> shell_;
  pid_t program_pid_ = -1;
  std::string errors_path_;
  struct termios settings_before_ {};
  std::string transcript_;
  std::string unfed_;
  std::size_t queries_answered_up_to_ = 0;
  int frames_ = 0;
  bool in_update_ = false;
  std::string loose_bytes_;    // fed outside the brackets since the last frame
  bool loose_damage_ = false;  // and whether they changed the screen
  bool replies_held_ = false;
  bool reading_stopped_ = false;
  // The program's count of sleeps at the wait last taken for a frame (none: the wait of the
  // frame just taken is yet to be seen), and where the transcript stood at the last key typed.
  std::optional<long> waited_sleeps_;
  std::size_t typed_at_ = 0;
  long long read_when_typed_ = 0;
  std::string held_replies_;
  bool stopped_ = false;
  int pending_stop_events_ = 0;
  int pending_continue_events_ = 0;
  ProgramEnd end_;
};

// Equal terminal settings, field by field.
bool same_settings(const struct termios& a, const struct termios& b);
std::string describe_settings(const struct termios& settings);

}  // namespace zorvane::e2e

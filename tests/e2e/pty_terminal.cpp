#include "pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/harness/child_process.hpp"
#include "tests/harness/process_cpu.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::e2e {

namespace {

constexpr std::string_view frame_begin = "\x1b[?2026h";
constexpr std::string_view frame_end = "\x1b[?2026l";
// The cursor shown again: the way out, or the stop, has begun and the rest is the shell's.
constexpr std::string_view cursor_shown = "\x1b[?25h";
constexpr std::string_view keyboard_query = "\x1b[?u";
constexpr std::string_view keyboard_answer = "\x1b[?0u";

// What the little shell reports on its pipe.
struct StatusMessage {
  char kind;  // 'P' the program's pid, 'S' stopped, 'C' continued, 'E' ended (wait status)
  int value;
};

void report(int fd, char kind, int value) {
  const StatusMessage message{kind, value};
  [[maybe_unused]] const ssize_t written = write(fd, &message, sizeof message);
}

// What the test asks of the little shell on its command pipe.
constexpr char continue_in_background_command = 'b';
constexpr char continue_in_foreground_command = 'f';
constexpr char kill_stopped_job_command = 'k';  // then the signal's number in a byte

// Reports what became of the program since the last look: stopped, continued or ended.
bool report_changes(pid_t program, int status_fd) {
  while (true) {
    int status = 0;
    const pid_t changed = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
    if (changed <= 0) {
      return true;
    }
    if (WIFSTOPPED(status)) {
      report(status_fd, 'S', 0);
    } else if (WIFCONTINUED(status)) {
      report(status_fd, 'C', 0);
    } else {
      report(status_fd, 'E', status);
      return false;
    }
  }
}

// The shell's bg and fg: the job continues with the terminal left to the shell, or given to the
// job's process group first.
void carry_out(char command, int command_fd, int slave_fd, pid_t program) {
  if (command == kill_stopped_job_command) {
    unsigned char signal_number = 0;
    if (read(command_fd, &signal_number, 1) != 1) {
      return;
    }
    tcsetpgrp(slave_fd, getpgrp());
    kill(-program, signal_number);
  } else if (command == continue_in_background_command) {
    tcsetpgrp(slave_fd, getpgrp());
  } else if (command == continue_in_foreground_command) {
    tcsetpgrp(slave_fd, program);
  } else {
    return;
  }
  kill(-program, SIGCONT);
}

// Runs in the forked child: a session leader with the terminal as its controlling terminal, which
// starts the program in a process group of its own in the foreground, reports what becomes of
// it, and moves it to the background or the foreground when told, as a shell does.
[[noreturn]] void run_little_shell(int slave_fd, int errors_fd, int status_fd, int command_fd,
                                   const harness::ExecArguments& program_command,
                                   int descriptor_limit) {
  setsid();
  ioctl(slave_fd, TIOCSCTTY, 0);
  signal(SIGHUP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  std::array<int, 2> go{};
  if (pipe(go.data()) != 0) {
    _exit(126);
  }
  const pid_t program = fork();
  if (program == 0) {
    close(go[1]);
    setpgid(0, 0);
    char ready = 0;
    [[maybe_unused]] const ssize_t got = read(go[0], &ready, 1);
    close(go[0]);
    dup2(slave_fd, STDIN_FILENO);
    dup2(slave_fd, STDOUT_FILENO);
    dup2(errors_fd, STDERR_FILENO);
    close(slave_fd);
    close(errors_fd);
    close(status_fd);
    close(command_fd);
    for (const int signal_number : {SIGHUP, SIGTTOU, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN}) {
      signal(signal_number, SIG_DFL);
    }
    sigset_t none{};
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const struct rlimit no_core { 0, 0 };
    setrlimit(RLIMIT_CORE, &no_core);
    if (descriptor_limit > 0) {
      // As from a shell: nothing open but the standard streams.
      close_range(3, ~0U, 0);
      const auto limit = static_cast<rlim_t>(descriptor_limit);
      const struct rlimit descriptors { limit, limit };
      setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    program_command.exec();
  }
  setpgid(program, program);
  tcsetpgrp(slave_fd, program);
  sigset_t child_changes{};
  sigemptyset(&child_changes);
  sigaddset(&child_changes, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_changes, nullptr);
  const int child_fd = signalfd(-1, &child_changes, 0);
  [[maybe_unused]] const ssize_t written = write(go[1], "g", 1);
  close(go[0]);
  close(go[1]);
  report(status_fd, 'P', program);
  while (report_changes(program, status_fd)) {
    std::array<struct pollfd, 2> ready{};
    ready[0].fd = child_fd;
    ready[0].events = POLLIN;
    ready[1].fd = command_fd;
    ready[1].events = POLLIN;
    if (poll(ready.data(), ready.size(), -1) < 0) {
      continue;
    }
    if ((ready[0].revents & POLLIN) != 0) {
      struct signalfd_siginfo info {};
      [[maybe_unused]] const ssize_t taken = read(child_fd, &info, sizeof info);
    }
    if ((ready[1].revents & POLLIN) != 0) {
      char command = 0;
      if (read(command_fd, &command, 1) == 1) {
        carry_out(command, command_fd, slave_fd, program);
      }
    }
  }
  _exit(0);
}

// The kernel's record of the program: its state letter and how often it has gone to sleep.
struct ProgramState {
  char state = '?';
  long sleeps = 0;
};

// The program's main thread sleeps in its ppoll (rather than on a lock or in a call on the
// terminal). Where the kernel does not say where a task sleeps, it reads "0".
bool sleeps_in_poll(pid_t program) {
  std::ifstream file("/proc/" + std::to_string(program) + "/wchan");
  std::string where;
  std::getline(file, where);
  return where.find("poll") != std::string::npos || where == "0";
}

// The program's main thread is blocked in ppoll at this moment, as the kernel's record of the
// call it is in says (a number, or "running").
bool blocked_in_ppoll(pid_t program) {
  std::ifstream file("/proc/" + std::to_string(program) + "/syscall");
  long call = -1;
  return static_cast<bool>(file >> call) && call == SYS_ppoll;
}

ProgramState program_state(pid_t program) {
  std::ifstream status("/proc/" + std::to_string(program) + "/status");
  ProgramState found;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0 && line.size() > 7) {
      found.state = line[7];
    } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      found.sleeps = std::stol(line.substr(24));
    }
  }
  return found;
}

// A count of /proc/<pid>/io: "rchar:" the bytes the program has read, "wchar:" written.
long long program_io(pid_t program, std::string_view field) {
  std::ifstream io("/proc/" + std::to_string(program) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::stoll(line.substr(field.size()));
    }
  }
  return -1;
}

std::size_t partial_marker_length(const std::string& text, std::string_view marker) {
  for (std::size_t length = std::min(text.size(), marker.size() - 1); length > 0; --length) {
    if (text.compare(text.size() - length, length, marker.substr(0, length)) == 0) {
      return length;
    }
  }
  return 0;
}

}  // namespace

PtyTerminal::PtyTerminal(const LaunchOptions& options)
    : options_(options),
      screen_(options.rows, options.columns),
      replies_held_(options.replies_held) {
  const harness::PseudoTerminalSides sides =
      harness::open_pseudo_terminal(options.rows, options.columns);
  master_fd_ = sides.controller;
  slave_fd_ = sides.terminal;
  tcgetattr(slave_fd_, &settings_before_);

  std::string errors_path = "/tmp/zorvane-e2e-stderr-XXXXXX";
  const int errors_fd = mkstemp(errors_path.data());
  errors_path_ = errors_path;
  std::array<int, 2> status{};
  std::array<int, 2> commands{};
  if (errors_fd < 0 || pipe(status.data()) != 0 || pipe(commands.data()) != 0) {
    throw std::runtime_error("cannot set up the program's pipes");
  }

  harness::Command command{
      options.program, options.arguments, {"TERM=" + options.term, "PATH=/usr/bin:/bin"}};
  if (!options.audio_device_chosen_by_sdl) {
    command.environment.push_back(options.with_audio_device ? "SDL_AUDIODRIVER=dummy"
                                                            : "SDL_AUDIODRIVER=none");
  }
  if (!options.colorterm.empty()) {
    command.environment.push_back("COLORTERM=" + options.colorterm);
  }
  const harness::ExecArguments exec_arguments(command);

  shell_ = std::make_unique<harness::Child>(
      [&] {
        close(master_fd_);
        close(status[0]);
        close(commands[1]);
        run_little_shell(slave_fd_, options.errors_on_terminal ? slave_fd_ : errors_fd, status[1],
                         commands[0], exec_arguments, options.descriptor_limit);
      },
      harness::Ending::wait);
  close(errors_fd);
  close(status[1]);
  close(commands[0]);
  status_fd_ = status[0];
  command_fd_ = commands[1];
  StatusMessage message{};
  if (read(status_fd_, &message, sizeof message) != sizeof message || message.kind != 'P') {
    throw std::runtime_error("the program did not start");
  }
  program_pid_ = message.value;
}

PtyTerminal::~PtyTerminal() {
  if (!end_.ended && program_pid_ > 0) {
    kill(program_pid_, SIGKILL);
    kill(program_pid_, SIGCONT);
  }
  shell_.reset();
  if (master_fd_ >= 0) {
    close(master_fd_);
  }
  close(slave_fd_);
  close(status_fd_);
  close(command_fd_);
  unlink(errors_path_.c_str());
}

PtyTerminal::Event PtyTerminal::next_event() {
  const auto give_up_at = std::chrono::steady_clock::now() + guard;
  while (true) {
    if (feed_one_frame()) {
      return Event::frame;
    }
    if (pending_stop_events_ > 0) {
      --pending_stop_events_;
      return Event::stopped;
    }
    if (pending_continue_events_ > 0) {
      --pending_continue_events_;
      return Event::continued;
    }
    if (end_.ended) {
      // The rest of the output is already in the terminal; take all of it.
      while (take_output()) {
      }
      if (feed_one_frame()) {
        return Event::frame;
      }
      screen_.feed(unfed_);
      unfed_.clear();
      return Event::ended;
    }
    if (program_waits_again()) {
      return Event::frame;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up_at - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return Event::timed_out;
    }
    std::array<struct pollfd, 2> ready{};
    ready[0].fd = status_fd_;
    ready[0].events = POLLIN;
    ready[1].fd = master_fd_;
    ready[1].events = POLLIN;
    const nfds_t count = master_fd_ >= 0 && !reading_stopped_ ? 2 : 1;
    // Where the program is is looked at again every millisecond.
    constexpr long look_interval_ms = 1;
    poll(ready.data(), count, static_cast<int>(std::min<long>(left.count(), look_interval_ms)));
    if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
      take_status();
    }
    if (count == 2 && (ready[1].revents & POLLIN) != 0) {
      take_output();
    }
  }
}

bool PtyTerminal::take_output() {
  if (master_fd_ < 0 || reading_stopped_) {
    return false;
  }
  struct pollfd ready {};
  ready.fd = master_fd_;
  ready.events = POLLIN;
  if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) {
    return false;
  }
  std::array<char, 65536> bytes{};
  const ssize_t count = read(master_fd_, bytes.data(), bytes.size());
  if (count <= 0) {
    return false;
  }
  transcript_.append(bytes.data(), static_cast<std::size_t>(count));
  unfed_.append(bytes.data(), static_cast<std::size_t>(count));
  answer_queries();
  return true;
}

// The kitty keyboard query is answered as it is read, before libvterm answers the device
// attributes query that follows it; libvterm's own answers go back after each frame is fed.
void PtyTerminal::answer_queries() {
  if (!options_.speaks_keyboard_protocol) {
    return;
  }
  std::size_t found = transcript_.find(keyboard_query, queries_answered_up_to_);
  while (found != std::string::npos) {
    answer(keyboard_answer);
    queries_answered_up_to_ = found + keyboard_query.size();
    found = transcript_.find(keyboard_query, queries_answered_up_to_);
  }
}

// A frame is a synchronized update, or an update the program writes without the brackets (a
// short one, which arrives in one read): bytes outside the brackets that change the screen,
// other than those of a way out or a stop.
bool PtyTerminal::feed_one_frame() {
  while (!unfed_.empty()) {
    const std::string_view marker = in_update_ ? frame_end : frame_begin;
    const std::size_t found = unfed_.find(marker);
    if (found == std::string::npos) {
      feed(unfed_.size() - partial_marker_length(unfed_, marker));
      break;
    }
    if (in_update_) {
      feed(found + marker.size());
      in_update_ = false;
      return end_frame();
    }
    feed(found);
    if (loose_update_ended()) {
      return true;
    }
    feed(marker.size());
    in_update_ = true;
  }
  return !in_update_ && loose_update_ended();
}

bool PtyTerminal::loose_update_ended() {
  const bool is_way_out = loose_bytes_.find(cursor_shown) != std::string::npos;
  if (!loose_damage_ || is_way_out) {
    loose_bytes_.clear();
    loose_damage_ = false;
    return false;
  }
  return end_frame();
}

// A frame written after the last key typed answers it; its own wait is still to come.
bool PtyTerminal::end_frame() {
  loose_bytes_.clear();
  loose_damage_ = false;
  ++frames_;
  if (transcript_.size() - unfed_.size() > typed_at_) {
    waited_sleeps_.reset();
  }
  return true;
}

// The state is read before the output and the input are looked at: asleep then, with nothing
// of it unread after, it had written all it was going to before that wait.
bool PtyTerminal::program_waits_again() {
  if (end_.ended || stopped_ || in_update_ || master_fd_ < 0 || reading_stopped_) {
    return false;
  }
  const ProgramState state = program_state(program_pid_);
  if (state.state != 'S' || !sleeps_in_poll(program_pid_)) {
    return false;
  }
  struct pollfd ready {};
  ready.fd = master_fd_;
  ready.events = POLLIN;
  int typed_unread = 0;
  if (poll(&ready, 1, 0) != 0 || ioctl(slave_fd_, FIONREAD, &typed_unread) != 0 ||
      typed_unread > 0 || program_io(program_pid_, "rchar:") < read_when_typed_) {
    return false;
  }
  if (!waited_sleeps_) {
    waited_sleeps_ = state.sleeps;
    return false;
  }
  if (state.sleeps <= *waited_sleeps_) {
    return false;
  }
  waited_sleeps_ = state.sleeps;
  ++frames_;
  return true;
}

// What the program wrote before the key is taken first, so that only frames after it count as
// its answer; a wait counts once the program has read the key's bytes (or the signal's byte in
// its pipe) and slept since.
void PtyTerminal::expect_a_new_wait(std::size_t bytes_to_read) {
  while (take_output()) {
  }
  typed_at_ = transcript_.size();
  waited_sleeps_ = program_state(program_pid_).sleeps;
  read_when_typed_ = program_io(program_pid_, "rchar:") + static_cast<long long>(bytes_to_read);
}

// Only the program's bytes count: what a test writes into the screen itself is no frame.
void PtyTerminal::feed(std::size_t length) {
  const std::string_view bytes = std::string_view(unfed_).substr(0, length);
  screen_.take_damage();
  screen_.feed(bytes);
  if (!in_update_) {
    loose_bytes_ += bytes;
    loose_damage_ = screen_.take_damage() || loose_damage_;
  }
  unfed_.erase(0, length);
  answer(screen_.take_answers());
}

void PtyTerminal::take_status() {
  StatusMessage message{};
  const ssize_t count = read(status_fd_, &message, sizeof message);
  if (count != sizeof message) {
    if (!end_.ended) {
      end_.ended = true;
    }
    return;
  }
  switch (message.kind) {
    case 'S':
      stopped_ = true;
      ++pending_stop_events_;
      return;
    case 'C':
      stopped_ = false;
      ++pending_continue_events_;
      return;
    case 'E':
      end_.ended = true;
      end_.exited = WIFEXITED(message.value);
      end_.exit_status = end_.exited ? WEXITSTATUS(message.value) : 0;
      end_.killed = WIFSIGNALED(message.value);
      end_.signal_number = end_.killed ? WTERMSIG(message.value) : 0;
      return;
    default:
      return;
  }
}

void PtyTerminal::type(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  expect_a_new_wait(bytes.size());
  put(bytes);
}

void PtyTerminal::put(std::string_view bytes) const {
  while (!bytes.empty() && master_fd_ >= 0) {
    const ssize_t written = write(master_fd_, bytes.data(), bytes.size());
    if (written <= 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyTerminal::answer(std::string_view bytes) {
  if (replies_held_) {
    held_replies_ += bytes;
    return;
  }
  put(bytes);
}

void PtyTerminal::release_replies() {
  replies_held_ = false;
  put(held_replies_);
  held_replies_.clear();
}

void PtyTerminal::send_signal(int signal_number) {
  if (signal_number == SIGINT) {
    expect_a_new_wait(1);
  }
  kill(program_pid_, signal_number);
}

void PtyTerminal::continue_in_background() const {
  [[maybe_unused]] const ssize_t written = write(command_fd_, &continue_in_background_command, 1);
}

void PtyTerminal::continue_in_foreground() const {
  [[maybe_unused]] const ssize_t written = write(command_fd_, &continue_in_foreground_command, 1);
}

void PtyTerminal::stop_taking_output() const { tcflow(slave_fd_, TCOOFF); }

void PtyTerminal::take_output_again() const { tcflow(slave_fd_, TCOON); }

void PtyTerminal::kill_stopped_job(int signal_number) const {
  const std::array<char, 2> command = {kill_stopped_job_command, static_cast<char>(signal_number)};
  [[maybe_unused]] const ssize_t written = write(command_fd_, command.data(), command.size());
}

bool PtyTerminal::wait_for_program_to_sleep_in_poll() {
  const auto give_up_at = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < give_up_at && !end_.ended) {
    take_output();
    if (blocked_in_ppoll(program_pid_)) {
      // A poll on the controller side hands over what the terminal side's writes left in the
      // kernel's buffers first: everything written before the sleep is read here.
      while (take_output()) {
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds{200});
  }
  return false;
}

long PtyTerminal::program_sleeps() const { return program_state(program_pid_).sleeps; }

bool PtyTerminal::wait_for_program_to_sleep(long sleeps_before) const {
  const auto give_up_at = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < give_up_at) {
    const ProgramState now = program_state(program_pid_);
    if (now.sleeps > sleeps_before && now.state == 'S') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  return false;
}

std::chrono::milliseconds PtyTerminal::program_cpu_time() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      harness::process_cpu_time(program_pid_));
}

void PtyTerminal::take_output_written_so_far() {
  while (take_output()) {
  }
  while (feed_one_frame()) {
  }
}

long long PtyTerminal::program_bytes_written() const { return program_io(program_pid_, "wchar:"); }

bool PtyTerminal::wait_for_output(std::string_view text, std::size_t from) {
  const auto give_up_at = std::chrono::steady_clock::now() + guard;
  while (transcript_.find(text, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up_at - std::chrono::steady_clock::now());
    if (left.count() <= 0 || master_fd_ < 0) {
      return false;
    }
    struct pollfd ready {};
    ready.fd = master_fd_;
    ready.events = POLLIN;
    poll(&ready, 1, static_cast<int>(left.count()));
    take_output();
  }
  return true;
}

void PtyTerminal::resize(int rows, int columns) {
  screen_.resize(rows, columns);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_fd_, TIOCSWINSZ, &size);
}

void PtyTerminal::hang_up() {
  close(master_fd_);
  master_fd_ = -1;
}

ProgramEnd PtyTerminal::wait_for_end() {
  while (!end_.ended) {
    const Event event = next_event();
    if (event == Event::timed_out) {
      return end_;
    }
  }
  while (next_event() == Event::frame) {
  }
  return end_;
}

struct termios PtyTerminal::settings() const {
  struct termios now {};
  tcgetattr(slave_fd_, &now);
  return now;
}

std::string PtyTerminal::program_errors() const {
  std::ifstream file(errors_path_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool same_settings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_settings(const struct termios& settings) {
  std::ostringstream text;
  text << std::hex << "iflag " << settings.c_iflag << " oflag " << settings.c_oflag << " cflag "
       << settings.c_cflag << " lflag " << settings.c_lflag << " cc";
  for (const cc_t value : settings.c_cc) {
    text << ' ' << static_cast<int>(value);
  }
  return text.str();
}

}  // namespace zorvane::e2e

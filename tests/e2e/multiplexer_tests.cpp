// The real program inside GNU screen and tmux, each with its default settings, each running in a
// pseudo-terminal of the test with libvterm as the terminal outside: at every wait of the
// program the outer screen must come to show the simulated picture exactly. GNU screen fills
// erased cells with its default background, tmux with the background in force.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/simulated_platform.hpp"
#include "console/terminal/terminal_profile.hpp"
#include "flow/program.hpp"
#include "picture_match.hpp"
#include "vterm_screen.hpp"

namespace zorvane::e2e {
namespace {

namespace fs = std::filesystem;

enum class Multiplexer : std::uint8_t { gnu_screen, tmux };

// A wait of the program on the simulated console: the picture, and the key typed there.
struct WaitPicture {
  WaitPurpose purpose = WaitPurpose::pause;
  Cells cells;
  char key = 0;
};

// The start-up and one Motorola sequence to the make menu, then Q; pauses run their full length.
std::vector<WaitPicture> reference_waits(const std::string& keys) {
  SimulatedPlatform sim;
  std::vector<WaitPicture> waits;
  std::size_t next_key = 0;
  sim.on_wait([&](const SimulatedPlatform::WaitPoint& wait) {
    if (wait.purpose != WaitPurpose::pause && wait.purpose != WaitPurpose::key_event) {
      return;
    }
    WaitPicture picture{wait.purpose, sim.shown(), 0};
    if (wait.purpose == WaitPurpose::key_event && next_key < keys.size()) {
      picture.key = keys[next_key++];
      sim.press_now(SimulatedPlatform::character(picture.key));
    }
    waits.push_back(picture);
  });
  sim.run(run_program);
  return waits;
}

int run_and_wait(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// The multiplexer started in a pseudo-terminal of 80 x 25 with the program as its only window.
// Its configuration, sockets and home are in a directory of the test's own, so no file of the
// user's is read, and its server is ended with the test.
class MultiplexedProgram {
 public:
  static constexpr std::chrono::seconds guard{30};

  explicit MultiplexedProgram(Multiplexer multiplexer) : multiplexer_(multiplexer) {
    std::string directory = (fs::temp_directory_path() / "zorvane-mux-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr) {
      throw std::runtime_error("no temporary directory");
    }
    directory_ = directory;
    fs::create_directory(directory_ / "screen");
    fs::permissions(directory_ / "screen", fs::perms::owner_all);
    // Only what keeps the multiplexer from writing over the picture: screen's start-up notice
    // and its utmp complaint, tmux's status line.
    std::ofstream(directory_ / "screenrc") << "startup_message off\ndeflogin off\n";
    std::ofstream(directory_ / "tmux.conf") << "set -g status off\n";
    environment_ = {"TERM=xterm-256color",
                    "HOME=" + directory_.string(),
                    "SCREENDIR=" + (directory_ / "screen").string(),
                    "TMUX_TMPDIR=" + directory_.string(),
                    "LANG=C.UTF-8",
                    "SHELL=/bin/sh",
                    "PATH=/usr/bin:/bin",
                    "SDL_AUDIODRIVER=dummy"};
    if (multiplexer_ == Multiplexer::gnu_screen) {
      // As kitty, alacritty, Konsole, foot and the VTE terminals set it: screen passes it on.
      environment_.emplace_back("COLORTERM=truecolor");
    }
    start();
  }
  MultiplexedProgram(const MultiplexedProgram&) = delete;
  MultiplexedProgram& operator=(const MultiplexedProgram&) = delete;
  MultiplexedProgram(MultiplexedProgram&&) = delete;
  MultiplexedProgram& operator=(MultiplexedProgram&&) = delete;

  ~MultiplexedProgram() {
    if (multiplexer_ == Multiplexer::gnu_screen) {
      run_and_wait({"screen", "-S", session_name, "-X", "quit"}, environment_);
    } else {
      run_and_wait({"tmux", "-S", socket().string(), "kill-server"}, environment_);
    }
    if (!front_end_ended()) {
      kill(front_end_, SIGKILL);
      waitpid(front_end_, nullptr, 0);
    }
    close(master_fd_);
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  // Takes the output until the outer screen shows the picture, or the guard time has passed.
  ::testing::AssertionResult wait_for(const Cells& cells) {
    const auto give_up_at = std::chrono::steady_clock::now() + guard;
    while (true) {
      const PictureMatch match = match_picture(screen_, cells, mode());
      if (match.matches) {
        return ::testing::AssertionSuccess();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up_at - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !take_output(static_cast<int>(left.count()))) {
        return ::testing::AssertionFailure() << "the picture never came; the outer terminal shows\n"
                                             << screen_.text() << "differences:\n"
                                             << match.differences << "expected\n"
                                             << picture_text(cells);
      }
    }
  }

  void type(char key) const { [[maybe_unused]] const ssize_t put = write(master_fd_, &key, 1); }

  // The multiplexer's front end has ended by itself within the guard time.
  bool ends() {
    const auto give_up_at = std::chrono::steady_clock::now() + guard;
    while (!front_end_ended()) {
      if (std::chrono::steady_clock::now() > give_up_at) {
        return false;
      }
      take_output(100);
    }
    return true;
  }

  // The environment of this test's program, once it has been seen.
  [[nodiscard]] const std::string& program_environment() const { return program_environment_; }

 private:
  static constexpr const char* session_name = "zorvane-e2e";

  [[nodiscard]] fs::path socket() const { return directory_ / "tmux.socket"; }

  void start() {
    struct winsize size {};
    size.ws_row = screen_rows;
    size.ws_col = screen_columns;
    int slave_fd = -1;
    if (openpty(&master_fd_, &slave_fd, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    std::vector<std::string> arguments;
    if (multiplexer_ == Multiplexer::gnu_screen) {
      arguments = {"screen", "-U",         "-c",          (directory_ / "screenrc").string(),
                   "-S",     session_name, ZORVANE_BINARY};
    } else {
      arguments = {"tmux",        "-u",
                   "-S",          socket().string(),
                   "-f",          (directory_ / "tmux.conf").string(),
                   "new-session", ZORVANE_BINARY};
    }
    front_end_ = fork();
    if (front_end_ == 0) {
      setsid();
      ioctl(slave_fd, TIOCSCTTY, 0);
      dup2(slave_fd, STDIN_FILENO);
      dup2(slave_fd, STDOUT_FILENO);
      dup2(slave_fd, STDERR_FILENO);
      close(slave_fd);
      std::vector<char*> argv;
      for (std::string& argument : arguments) {
        argv.push_back(argument.data());
      }
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& entry : environment_) {
        envp.push_back(entry.data());
      }
      envp.push_back(nullptr);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(slave_fd);
  }

  bool front_end_ended() {
    if (front_end_status_) {
      return true;
    }
    int status = 0;
    if (waitpid(front_end_, &status, WNOHANG) == front_end_) {
      front_end_status_ = status;
    }
    return front_end_status_.has_value();
  }

  bool take_output(int timeout_ms) {
    struct pollfd ready {};
    ready.fd = master_fd_;
    ready.events = POLLIN;
    if (poll(&ready, 1, timeout_ms) <= 0) {
      return !front_end_ended();
    }
    std::array<char, 65536> bytes{};
    const ssize_t count = read(master_fd_, bytes.data(), bytes.size());
    if (count <= 0) {
      return false;
    }
    screen_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)));
    const std::string answers = screen_.take_answers();
    [[maybe_unused]] const ssize_t put = write(master_fd_, answers.data(), answers.size());
    return true;
  }

  // The program's colour mode as it works it out from its environment, read from the process
  // that runs this test's program (other tests may run others meanwhile).
  ColorMode mode() {
    if (!profile_found_) {
      find_program_profile();
    }
    return profile_.colors;
  }

  void find_program_profile() {
    const std::string home = "HOME=" + directory_.string();
    for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
      std::error_code error;
      if (fs::read_symlink(process.path() / "exe", error) != fs::path(ZORVANE_BINARY)) {
        continue;
      }
      std::ifstream file(process.path() / "environ");
      std::stringstream text;
      text << file.rdbuf();
      std::string entries = text.str();
      if (entries.find(home + '\0') == std::string::npos) {
        continue;
      }
      program_environment_ = entries;
      const auto value = [&entries](const std::string& name) {
        const std::string key = '\0' + name + '=';
        const std::size_t at = ('\0' + entries).find(key);
        if (at == std::string::npos) {
          return std::string();
        }
        const std::size_t start = at + key.size() - 1;
        return entries.substr(start, entries.find('\0', start) - start);
      };
      const std::string term = value("TERM");
      const std::string colorterm = value("COLORTERM");
      const std::string screen_session = value("STY");
      const std::string tmux = value("TMUX");
      profile_ =
          terminal::profile_for(terminal::TerminalNames{term, colorterm, screen_session, tmux});
      profile_found_ = true;
      return;
    }
  }

  Multiplexer multiplexer_;
  fs::path directory_;
  std::vector<std::string> environment_;
  int master_fd_ = -1;
  pid_t front_end_ = -1;
  std::optional<int> front_end_status_;
  VtermScreen screen_{screen_rows, screen_columns};
  bool profile_found_ = false;
  terminal::TerminalProfile profile_;
  std::string program_environment_;
};

struct MultiplexerCase {
  const char* name;
  Multiplexer multiplexer;
  const char* environment_mark;  // the variable by which the program knows it
};

class ProgramInMultiplexer : public ::testing::TestWithParam<MultiplexerCase> {};

TEST_P(ProgramInMultiplexer, ShowsThePictureOfEveryWaitExactly) {
  const std::vector<WaitPicture> waits = reference_waits("\rMa1xxQ");
  MultiplexedProgram program(GetParam().multiplexer);
  for (std::size_t wait = 0; wait < waits.size(); ++wait) {
    ASSERT_TRUE(program.wait_for(waits[wait].cells))
        << "at wait " << wait << " of " << waits.size() << " (a "
        << (waits[wait].purpose == WaitPurpose::pause ? "pause" : "key wait") << ")";
    if (wait == 0) {
      EXPECT_NE(program.program_environment().find(std::string(GetParam().environment_mark) + '='),
                std::string::npos)
          << "the program does not run inside " << GetParam().name;
    }
    if (waits[wait].key != 0) {
      program.type(waits[wait].key);
    }
  }
  EXPECT_TRUE(program.ends()) << "Q ended neither the program nor " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Multiplexers, ProgramInMultiplexer,
                         ::testing::Values(MultiplexerCase{"GnuScreen", Multiplexer::gnu_screen,
                                                           "STY"},
                                           MultiplexerCase{"Tmux", Multiplexer::tmux, "TMUX"}),
                         [](const ::testing::TestParamInfo<MultiplexerCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace zorvane::e2e

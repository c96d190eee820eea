// The real program inside GNU screen and tmux, each with its default settings, each running in a
// pseudo-terminal of the test with libvterm as the terminal outside: at every wait of the
// program the outer screen must come to show the simulated picture exactly. GNU screen fills
// erased cells with its default background, tmux with the background in force.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal/terminal_profile.hpp"
#include "picture_match.hpp"
#include "tests/harness/child_process.hpp"
#include "tests/harness/pseudo_terminal.hpp"
#include "tests/support/screen_fixture.hpp"
#include "tests/support/scripted_run.hpp"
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
  testing::ScriptedRun run = testing::ScriptedRun::typing(keys);
  run.run();
  std::vector<WaitPicture> waits;
  std::size_t next_key = 0;
  for (const testing::WaitSnapshot& wait : run.waits()) {
    if (wait.purpose != WaitPurpose::pause && wait.purpose != WaitPurpose::key_event) {
      continue;
    }
    WaitPicture picture{wait.purpose, wait.cells, 0};
    if (wait.purpose == WaitPurpose::key_event && next_key < keys.size()) {
      picture.key = keys[next_key++];
    }
    waits.push_back(picture);
  }
  return waits;
}

// Runs the command with nothing for its standard streams, and waits for its end.
void run_and_wait(const harness::Command& command) {
  const harness::ExecArguments exec_arguments(command);
  harness::Child child(
      [&exec_arguments] {
        const int nothing = open("/dev/null", O_RDWR);
        harness::take_as_standard_streams(nothing, nothing, nothing);
        exec_arguments.exec();
      },
      harness::Ending::wait);
  child.wait_for_end();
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
      run_and_wait({"screen", {"-S", session_name, "-X", "quit"}, environment_});
    } else {
      run_and_wait({"tmux", {"-S", socket().string(), "kill-server"}, environment_});
    }
    front_end_.reset();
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
                                             << testing::picture_of(cells);
      }
    }
  }

  void type(char key) const { terminal_.type(std::string(1, key)); }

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
    std::vector<std::string> arguments;
    if (multiplexer_ == Multiplexer::gnu_screen) {
      arguments = {"-U", "-c",         (directory_ / "screenrc").string(),
                   "-S", session_name, ZORVANE_BINARY};
    } else {
      arguments = {"-u",
                   "-S",
                   socket().string(),
                   "-f",
                   (directory_ / "tmux.conf").string(),
                   "new-session",
                   ZORVANE_BINARY};
    }
    const harness::ExecArguments exec_arguments(harness::Command{
        multiplexer_ == Multiplexer::gnu_screen ? "screen" : "tmux", arguments, environment_});
    const int terminal_fd = terminal_.terminal_fd();
    front_end_ = std::make_unique<harness::Child>(
        [terminal_fd, &exec_arguments] {
          harness::take_as_controlling_terminal(terminal_fd);
          exec_arguments.exec();
        },
        harness::Ending::kill);
    terminal_.close_terminal_side();
  }

  bool front_end_ended() { return !front_end_->running(); }

  bool take_output(int timeout_ms) {
    struct pollfd ready {};
    ready.fd = terminal_.controller_fd();
    ready.events = POLLIN;
    if (poll(&ready, 1, timeout_ms) <= 0) {
      return !front_end_ended();
    }
    std::array<char, 65536> bytes{};
    const ssize_t count = read(terminal_.controller_fd(), bytes.data(), bytes.size());
    if (count <= 0) {
      return false;
    }
    screen_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)));
    terminal_.type(screen_.take_answers());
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
  harness::PseudoTerminal terminal_{screen_rows, screen_columns};
  std::unique_ptr<harness::Child> front_end_;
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

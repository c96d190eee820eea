// The real program's command line: what it prints, where, and the status it ends with. These
// tests also run against the installed program (the package check names it in ZORVANE_PROGRAM).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "follower.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::e2e {
namespace {

constexpr std::string_view help_pointer = " (zorvane --help lists the options)\n";

std::string program_under_test() {
  const char* named = std::getenv("ZORVANE_PROGRAM");
  return named != nullptr && *named != '\0' ? named : ZORVANE_BINARY;
}

// Runs the program with the arguments in a bare environment: no display, no audio.
ChildOutcome run_program(const std::vector<std::string>& arguments, ChildStreams streams = {}) {
  return run_to_end(program_under_test(), arguments,
                    {"TERM=xterm-256color", "PATH=/usr/bin:/bin", "SDL_AUDIODRIVER=dummy"},
                    streams);
}

struct ArgumentCase {
  std::vector<std::string> arguments;
  int status;
  std::string output;  // exact, or for the help its first line
  std::string errors;
};

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

std::string describe(const std::vector<std::string>& arguments) {
  std::string text = "zorvane";
  for (const std::string& argument : arguments) {
    text += " [" + argument + "]";
  }
  return text;
}

TEST(CommandLineOfTheProgram, AnswersEachArgumentWithoutATerminal) {
  const std::string help_start = "Usage: zorvane [--window]\n";
  const std::vector<ArgumentCase> cases = {
      {{"--help"}, 0, help_start, ""},
      {{"--window", "--help"}, 0, help_start, ""},
      {{"--version"}, 0, std::string("zorvane ") + ZORVANE_VERSION + "\n", ""},
      // Without a terminal the program says so; the command line was fine.
      {{},
       1,
       "",
       "zorvane: needs a terminal on standard input and output, or a display for --window\n"},
      {{"--"},
       1,
       "",
       "zorvane: needs a terminal on standard input and output, or a display for --window\n"},
      // A wrong argument is a usage error, whatever the program would have run on.
      {{"--bogus"}, 2, "", "zorvane: unknown option '--bogus'" + std::string(help_pointer)},
      {{"-h"}, 2, "", "zorvane: unknown option '-h'" + std::string(help_pointer)},
      {{"menu"}, 2, "", "zorvane: unexpected argument 'menu'" + std::string(help_pointer)},
      {{"--window", "x"}, 2, "", "zorvane: unexpected argument 'x'" + std::string(help_pointer)},
      {{"--", "--help"},
       2,
       "",
       "zorvane: unexpected argument '--help'" + std::string(help_pointer)},
  };
  for (const ArgumentCase& each : cases) {
    const ChildOutcome outcome = run_program(each.arguments);
    EXPECT_EQ(outcome.status, each.status) << describe(each.arguments);
    const bool is_help = each.output == help_start;
    EXPECT_EQ(is_help ? first_line(outcome.output) : outcome.output, each.output)
        << describe(each.arguments);
    EXPECT_EQ(outcome.errors, each.errors) << describe(each.arguments);
  }
}

TEST(CommandLineOfTheProgram, HelpNamesTheOptionsAndWhereTheKeysAreDescribed) {
  const ChildOutcome outcome = run_program({"--help"});
  EXPECT_EQ(outcome.status, 0);
  for (const std::string_view part : {"--window", "--version", "zorvane(1)", "share/doc/zorvane"}) {
    EXPECT_NE(outcome.output.find(part), std::string::npos) << part;
  }
}

TEST(CommandLineOfTheProgram, SaysSoWhenTheHelpCannotBeWritten) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const std::string& request : {std::string("--help"), std::string("--version")}) {
    const ChildOutcome outcome = run_program({request}, ChildStreams{-1, full});
    EXPECT_EQ(outcome.status, 1) << request;
    EXPECT_EQ(outcome.errors, "zorvane: cannot write to standard output\n") << request;
  }
  close(full);
}

// With no display to open, the window ends as the terminal does without a terminal: one line,
// status 1.
TEST(CommandLineOfTheProgram, WindowWithoutADisplayEndsWithStatusOne) {
  const ChildOutcome outcome = run_program({"--window"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors.rfind("zorvane: ", 0), 0U) << outcome.errors;
  EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
}

// A display number that no X server on this machine has taken.
std::string display_without_a_server() {
  for (int number = 97; number > 50; --number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(lock.c_str(), F_OK) != 0 && access(socket.c_str(), F_OK) != 0) {
      return ":" + std::to_string(number);
    }
  }
  return ":97";
}

// A stale DISPLAY (a launcher's, a remote host that is gone) is no display: the program does not
// run on in a window that nobody sees.
TEST(CommandLineOfTheProgram, WindowOnADisplayWithoutAServerEndsWithStatusOne) {
  const std::string display = display_without_a_server();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--window"}, std::vector<std::string>{}}) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=" + display};
    // The sanitizers' settings go along: SDL's video keeps D-Bus's allocations, suppressed there
    // without a word on standard error.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        const bool leaks = std::string_view(name) == "LSAN_OPTIONS";
        environment.push_back(std::string(name) + "=" + value +
                              (leaks ? ":print_suppressions=0" : ""));
      }
    }
    const ChildOutcome outcome = run_to_end(program_under_test(), arguments, environment);
    EXPECT_EQ(outcome.status, 1) << describe(arguments);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors,
              "zorvane: cannot open a window: no display answers at DISPLAY=" + display + "\n")
        << describe(arguments);
  }
}

// Help, version and a wrong argument on a terminal: the terminal gets the text and nothing
// else; its settings stay as they were.
TEST(CommandLineOfTheProgram, LeavesTheTerminalAsItWas) {
  for (const std::string& argument :
       {std::string("--help"), std::string("--version"), std::string("--bogus")}) {
    const harness::PseudoTerminal terminal;
    const struct termios before = terminal.settings();
    const ChildOutcome outcome =
        run_program({argument}, ChildStreams{terminal.terminal_fd(), terminal.terminal_fd()});
    EXPECT_EQ(outcome.status, argument == "--bogus" ? 2 : 0) << argument;
    EXPECT_TRUE(same_settings(before, terminal.settings())) << argument;
    const std::string shown = terminal.written_so_far();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << argument << ": " << shown;
    EXPECT_EQ(shown.empty(), argument == "--bogus") << argument;
  }
}

// "--" alone is an empty list of options: the console starts in the terminal, and Q at the make
// menu ends it with status 0 and the terminal put back.
TEST(CommandLineOfTheProgram, StartsTheConsoleAfterTheEndOfOptionsAndQuitsWithQ) {
  const Script every_wait_taken = [](const WaitInfo& wait) -> std::vector<Press> {
    const char typed = wait.purpose == WaitPurpose::pause ? 'x' : 'Q';
    return {
        Press{KeyDown::of(KeyEvent{static_cast<std::uint8_t>(typed), 0}), std::string(1, typed)}};
  };
  ReferenceRun reference(every_wait_taken);
  reference.run();
  ASSERT_TRUE(reference.ended());
  LaunchOptions options;
  options.program = program_under_test();
  options.arguments = {"--"};
  PtyTerminal terminal(options);
  Follower follower(reference, terminal, ColorMode::indexed256);
  EXPECT_TRUE(follower.follow_to_end());
  const ProgramEnd end = terminal.wait_for_end();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_TRUE(same_settings(terminal.settings(), terminal.settings_before()));
  EXPECT_TRUE(terminal.screen().cursor_visible());
  EXPECT_EQ(terminal.program_errors(), "");
}

}  // namespace
}  // namespace zorvane::e2e

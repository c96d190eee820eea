#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "flow/options.hpp"

namespace zorvane {
namespace {

std::string describe(const std::vector<std::string_view>& arguments) {
  std::string text = "zorvane";
  for (const std::string_view argument : arguments) {
    text += " [" + std::string(argument) + "]";
  }
  return text;
}

struct AcceptedCase {
  std::vector<std::string_view> arguments;
  Request request;
  FrontEnd front_end;
};

TEST(CommandLine, ReadsTheOptionsFromTheLeftUntilHelpOrVersion) {
  const std::vector<AcceptedCase> cases = {
      {{}, Request::run, FrontEnd::terminal},
      {{"--"}, Request::run, FrontEnd::terminal},
      {{"--window"}, Request::run, FrontEnd::window},
      {{"--window", "--"}, Request::run, FrontEnd::window},
      {{"--window", "--window"}, Request::run, FrontEnd::window},
      {{"--help"}, Request::help, FrontEnd::terminal},
      {{"--version"}, Request::version, FrontEnd::terminal},
      {{"--window", "--version"}, Request::version, FrontEnd::window},
      // The first of help, version or a wrong argument decides.
      {{"--help", "--version"}, Request::help, FrontEnd::terminal},
      {{"--version", "--bogus"}, Request::version, FrontEnd::terminal},
      {{"--help", "stray"}, Request::help, FrontEnd::terminal},
  };
  for (const AcceptedCase& each : cases) {
    const CommandLine read = parse_command_line(each.arguments);
    EXPECT_EQ(read.request, each.request) << describe(each.arguments);
    EXPECT_EQ(read.front_end, each.front_end) << describe(each.arguments);
    EXPECT_EQ(read.problem, "") << describe(each.arguments);
  }
}

struct WrongCase {
  std::vector<std::string_view> arguments;
  std::string problem;  // before the pointer to the help
};

TEST(CommandLine, NamesTheFirstWrongArgumentInOneLine) {
  const std::vector<WrongCase> cases = {
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"stray", "--version"}, "unexpected argument 'stray'"},
      {{"--window", "stray"}, "unexpected argument 'stray'"},
      // Only the whole option names count; short forms and values are unknown.
      {{"-h"}, "unknown option '-h'"},
      {{"--help=all"}, "unknown option '--help=all'"},
      {{"--win"}, "unknown option '--win'"},
      {{"---"}, "unknown option '---'"},
      // After "--" every argument is a stray one, options too.
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--", "--"}, "unexpected argument '--'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      // The problem stays on one line whatever the argument holds.
      {{"two\nlines\t\x1b[31m\x7f"}, "unexpected argument 'two\\x0alines\\x09\\x1b[31m\\x7f'"},
      {{"--caf\xc3\xa9"}, "unknown option '--caf\xc3\xa9'"},
  };
  for (const WrongCase& each : cases) {
    const CommandLine read = parse_command_line(each.arguments);
    EXPECT_EQ(read.request, Request::usage_error) << describe(each.arguments);
    EXPECT_EQ(read.problem, each.problem + " (zorvane --help lists the options)")
        << describe(each.arguments);
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndWhereTheKeysAreAndFitsATerminal) {
  const std::string help(help_text());
  for (const std::string_view part :
       {"Usage: zorvane", "--window", "--help", "--version", "  --  ", "zorvane(1)", "keys.md"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  std::size_t line_start = 0;
  while (line_start < help.size()) {
    const std::size_t line_end = help.find('\n', line_start);
    ASSERT_NE(line_end, std::string::npos) << "the help ends in a line end";
    EXPECT_LT(line_end - line_start, 80U) << help.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
  }
}

TEST(CommandLine, VersionIsOneLine) { EXPECT_EQ(version_line("1.2.3"), "zorvane 1.2.3\n"); }

}  // namespace
}  // namespace zorvane

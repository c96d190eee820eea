#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "flow/options.hpp"

namespace zorvane {
namespace {

struct CommandLineCase {
  std::vector<std::string_view> arguments;
  Request request;
  FrontEnd front_end;
  std::string problem;
};

std::string describe(const std::vector<std::string_view>& arguments) {
  std::string text = "zorvane";
  for (const std::string_view argument : arguments) {
    text += " [" + std::string(argument) + "]";
  }
  return text;
}

TEST(CommandLine, ReadsEachArgumentFromTheLeft) {
  const std::string help_pointer = " (zorvane --help lists the options)";
  const std::vector<CommandLineCase> cases = {
      {{}, Request::run, FrontEnd::terminal, ""},
      {{"--"}, Request::run, FrontEnd::terminal, ""},
      {{"--window"}, Request::run, FrontEnd::window, ""},
      {{"--window", "--"}, Request::run, FrontEnd::window, ""},
      {{"--window", "--window"}, Request::run, FrontEnd::window, ""},
      {{"--help"}, Request::help, FrontEnd::terminal, ""},
      {{"--version"}, Request::version, FrontEnd::terminal, ""},
      {{"--window", "--version"}, Request::version, FrontEnd::window, ""},
      // The first of help, version or a wrong argument decides.
      {{"--help", "--version"}, Request::help, FrontEnd::terminal, ""},
      {{"--version", "--bogus"}, Request::version, FrontEnd::terminal, ""},
      {{"--bogus", "--help"}, Request::usage_error, FrontEnd::terminal,
       "unknown option '--bogus'" + help_pointer},
      {{"stray", "--version"}, Request::usage_error, FrontEnd::terminal,
       "unexpected argument 'stray'" + help_pointer},
      // Only the whole option names count; short forms and values are unknown.
      {{"-h"}, Request::usage_error, FrontEnd::terminal, "unknown option '-h'" + help_pointer},
      {{"--help=all"}, Request::usage_error, FrontEnd::terminal,
       "unknown option '--help=all'" + help_pointer},
      {{"--win"}, Request::usage_error, FrontEnd::terminal, "unknown option '--win'" + help_pointer},
      {{"---"}, Request::usage_error, FrontEnd::terminal, "unknown option '---'" + help_pointer},
      // After "--" every argument is a stray one, options too.
      {{"--", "--help"}, Request::usage_error, FrontEnd::terminal,
       "unexpected argument '--help'" + help_pointer},
      {{"--", "--"}, Request::usage_error, FrontEnd::terminal,
       "unexpected argument '--'" + help_pointer},
      {{"-"}, Request::usage_error, FrontEnd::terminal, "unexpected argument '-'" + help_pointer},
      {{""}, Request::usage_error, FrontEnd::terminal, "unexpected argument ''" + help_pointer},
      // The problem stays on one line whatever the argument holds.
      {{"two\nlines\t\x1b[31m\x7f"}, Request::usage_error, FrontEnd::terminal,
       "unexpected argument 'two\\x0alines\\x09\\x1b[31m\\x7f'" + help_pointer},
      {{"--caf\xc3\xa9"}, Request::usage_error, FrontEnd::terminal,
       "unknown option '--caf\xc3\xa9'" + help_pointer},
  };
  for (const CommandLineCase& each : cases) {
    const CommandLine read = parse_command_line(each.arguments);
    EXPECT_EQ(read.request, each.request) << describe(each.arguments);
    if (each.request != Request::usage_error) {
      EXPECT_EQ(read.front_end, each.front_end) << describe(each.arguments);
    }
    EXPECT_EQ(read.problem, each.problem) << describe(each.arguments);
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

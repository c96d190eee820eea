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
      // --serve needs [ADDRESS:]PORT; --max-sessions a number, and --serve beside it.
      {{"--serve"}, "--serve needs [ADDRESS:]PORT, as in '--serve 8437'"},
      {{"--serve", "http"}, "--serve needs [ADDRESS:]PORT, not 'http'"},
      {{"--serve", "65536"}, "--serve needs [ADDRESS:]PORT, not '65536'"},
      {{"--serve", "-1"}, "--serve needs [ADDRESS:]PORT, not '-1'"},
      {{"--serve", "localhost:8437"}, "--serve needs [ADDRESS:]PORT, not 'localhost:8437'"},
      {{"--serve", "1.2.3:8437"}, "--serve needs [ADDRESS:]PORT, not '1.2.3:8437'"},
      {{"--serve", "::1:8437"}, "--serve needs [ADDRESS:]PORT, not '::1:8437'"},
      {{"--serve", "[1.2.3.4]:80"}, "--serve needs [ADDRESS:]PORT, not '[1.2.3.4]:80'"},
      {{"--serve", "127.0.0.1:"}, "--serve needs [ADDRESS:]PORT, not '127.0.0.1:'"},
      {{"--serve=8437x"}, "--serve needs [ADDRESS:]PORT, not '8437x'"},
      {{"--serve", "8437", "--max-sessions", "0"},
       "--max-sessions needs a number from 1 to 4096, not '0'"},
      {{"--serve", "8437", "--max-sessions"},
       "--max-sessions needs a number from 1 to 4096, not ''"},
      {{"--max-sessions", "4"}, "--max-sessions goes with --serve: '--max-sessions'"},
      // --allow-host needs a host name alone (the port is any the page was loaded from).
      {{"--serve", "8437", "--allow-host"},
       "--allow-host needs a host name without a port, not ''"},
      {{"--serve", "8437", "--allow-host", "console.example:8437"},
       "--allow-host needs a host name without a port, not 'console.example:8437'"},
      {{"--serve", "8437", "--allow-host=http://console.example"},
       "--allow-host needs a host name without a port, not 'http://console.example'"},
      {{"--serve", "8437", "--allow-host", "-x"},
       "--allow-host needs a host name without a port, not '-x'"},
      {{"--serve", "8437", "--allow-host", "bench one"},
       "--allow-host needs a host name without a port, not 'bench one'"},
      {{"--allow-host", "console.example"}, "--allow-host goes with --serve: '--allow-host'"},
  };
  for (const WrongCase& each : cases) {
    const CommandLine read = parse_command_line(each.arguments);
    EXPECT_EQ(read.request, Request::usage_error) << describe(each.arguments);
    EXPECT_EQ(read.problem, each.problem + " (zorvane --help lists the options)")
        << describe(each.arguments);
  }
}

struct ServeCase {
  std::vector<std::string_view> arguments;
  ServeAt serve_at;
};

TEST(CommandLine, ServeTakesAPortAndAnAddressOnTheLoopbackUnlessNamed) {
  const std::vector<ServeCase> cases = {
      {{"--serve", "8437"}, {"127.0.0.1", 8437, 16, {}}},
      {{"--serve=8437"}, {"127.0.0.1", 8437, 16, {}}},
      {{"--serve", "0"}, {"127.0.0.1", 0, 16, {}}},
      {{"--serve", "0.0.0.0:80"}, {"0.0.0.0", 80, 16, {}}},
      {{"--serve", "192.168.1.20:65535"}, {"192.168.1.20", 65535, 16, {}}},
      {{"--serve", "[::1]:8437"}, {"::1", 8437, 16, {}}},
      {{"--serve", "[::]:8437"}, {"::", 8437, 16, {}}},
      {{"--serve", "8437", "--max-sessions", "100"}, {"127.0.0.1", 8437, 100, {}}},
      {{"--max-sessions=1", "--serve", "8437"}, {"127.0.0.1", 8437, 1, {}}},
      {{"--serve", "1", "--serve", "2"}, {"127.0.0.1", 2, 16, {}}},
      {{"--serve", "8437", "--allow-host", "console.example", "--allow-host=Bench-2.local"},
       {"127.0.0.1", 8437, 16, {"console.example", "Bench-2.local"}}},
      {{"--allow-host", "console.example", "--serve", "1", "--serve", "2"},
       {"127.0.0.1", 2, 16, {"console.example"}}},
  };
  for (const ServeCase& each : cases) {
    const CommandLine read = parse_command_line(each.arguments);
    EXPECT_EQ(read.request, Request::run) << describe(each.arguments) << " " << read.problem;
    EXPECT_EQ(read.front_end, FrontEnd::page) << describe(each.arguments);
    EXPECT_EQ(read.serve_at, each.serve_at) << describe(each.arguments);
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndWhereTheKeysAreAndFitsATerminal) {
  const std::string help(help_text());
  for (const std::string_view part :
       {"Usage: zorvane", "--window", "--serve", "--max-sessions", "--allow-host", "--help",
        "--version", "  --  ", "zorvane(1)", "keys.md"}) {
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

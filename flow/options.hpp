#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line: what the program is asked to do, read before anything touches the terminal.
namespace zorvane {

enum class Request : std::uint8_t {
  run,          // start the console
  help,         // print the help and end
  version,      // print the version line and end
  usage_error,  // print the problem on standard error and end with the usage status
};

enum class FrontEnd : std::uint8_t {
  terminal,
  window,
  page,  // served to browsers, one session a page
};

// Where --serve listens.
struct ServeAt {
  std::string address = "127.0.0.1";  // the loopback unless named
  std::uint16_t port = 0;
  int max_sessions = 16;
  // Names besides localhost that pages may be asked for by (those of a proxy, or of the machine);
  // an IP address is always served.
  std::vector<std::string> allowed_hosts;

  friend bool operator==(const ServeAt&, const ServeAt&) = default;
};

struct CommandLine {
  Request request = Request::run;
  FrontEnd front_end = FrontEnd::terminal;
  ServeAt serve_at;  // for the page
  // For a usage error: what is wrong, naming the argument, for one line on standard error.
  std::string problem;
};

// The exit statuses the program ends with, besides a signal's own.
enum class ExitStatus : std::uint8_t {
  success = 0,  // Q at the make menu, the Ctrl+Break ending, the help, the version
  failure = 1,  // no terminal or display to run on, the terminal went away, output lost
  usage_error = 2,
};

// A --serve value, [ADDRESS:]PORT: an IPv4 address, or an IPv6 one in brackets; none when it is
// not one.
std::optional<ServeAt> parse_serve_value(std::string_view value);

// An --allow-host value: a host name alone, without a port.
bool is_host_name(std::string_view name);

// The arguments after the program's name, read from the left: the first --help, --version or
// wrong argument decides; "--" ends the options, and any argument after it is a stray one.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The text of --help: what the program is, its options, its exit statuses and where the keys
// are described.
std::string_view help_text();

// The one line of --version.
std::string version_line(std::string_view version);

}  // namespace zorvane

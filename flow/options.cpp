#include "options.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace zorvane {

namespace {

constexpr std::string_view end_of_options = "--";
constexpr std::string_view pointer_to_help = " (zorvane --help lists the options)";

constexpr std::string_view help =
    "Usage: zorvane [--window]\n"
    "       zorvane --serve [ADDRESS:]PORT [--max-sessions N] [--allow-host NAME]...\n"
    "       zorvane --help | --version\n"
    "\n"
    "ZORVANE is the operator's console for a bench set-up that loads\n"
    "number-assignment data into analogue (TACS) mobile telephones: a full-screen,\n"
    "keyboard-driven program on an 80 x 25 colour text screen. Pick a make, attach\n"
    "the phone, pick a model, watch the link set-up, remove the phone; Q at the\n"
    "make menu quits. This build is a prototype: it holds no telephone data and\n"
    "talks to no device.\n"
    "\n"
    "It runs in the terminal it is started from (at least 80 columns and 25 rows),\n"
    "or in a window of its own, or it serves itself to web browsers: each page\n"
    "that opens its address runs a session of its own.\n"
    "\n"
    "Options:\n"
    "  --window   show the console in a window of its own instead of the terminal\n"
    "  --serve [ADDRESS:]PORT\n"
    "             serve the console to browsers at http://ADDRESS:PORT/ until\n"
    "             SIGINT or SIGTERM; ADDRESS is 127.0.0.1 unless given (an IPv6\n"
    "             address goes in brackets); a port of 0 takes any free port\n"
    "  --max-sessions N\n"
    "             with --serve, at most N sessions at once (16 unless given)\n"
    "  --allow-host NAME\n"
    "             with --serve, also serve pages asked for by this host name (the\n"
    "             name a proxy or the machine's users reach it by); an IP address\n"
    "             and localhost are always served, any other name is refused;\n"
    "             may be given more than once\n"
    "  --help     print this help and end\n"
    "  --version  print the version and end\n"
    "  --         end of the options\n"
    "\n"
    "Exit status: 0 after Q or the Ctrl+Break ending, and for --serve after SIGINT\n"
    "or SIGTERM; 1 when there is no terminal or display, the terminal goes away, or\n"
    "the address to serve at cannot be bound; 2 for a wrong argument; after a\n"
    "signal, that signal's own.\n"
    "\n"
    "The keys at each screen are described in the manual page zorvane(1)\n"
    "(man zorvane) and in docs/keys.md with the documentation (share/doc/zorvane).\n";

// An argument as it can stand in one line of text: control characters are written as \xNN.
std::string quoted(std::string_view argument) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string text = "'";
  for (const char character : argument) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and count as below 0x20;
    // with it, UTF-8 text passes unchanged. A newline, 0x0a, becomes \x0a.
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += hex_digits[byte >> 4U];
      text += hex_digits[byte & 0xfU];
    } else {
      text += character;
    }
  }
  return text + "'";
}

CommandLine usage_error(std::string_view what, std::string_view argument) {
  CommandLine wrong;
  wrong.request = Request::usage_error;
  wrong.problem = std::string(what) + " " + quoted(argument) + std::string(pointer_to_help);
  return wrong;
}

// The usage error for --max-sessions spells this number out, so the two change together.
constexpr int most_sessions = 4096;

// from_chars skips no spaces and takes no plus sign, and an overflow comes back as an error.
// Checking that it stopped at the end refuses "80x", which would otherwise read as 80.
std::optional<int> whole_number(std::string_view text, int lowest, int highest) {
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [stopped, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc{} || stopped != end || number < lowest ||
      number > highest) {
    return std::nullopt;
  }
  return number;
}

// inet_pton needs a terminated string, hence std::string rather than a view. It resolves no names,
// so "localhost" is refused.
bool is_ipv4_address(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool is_ipv6_address(const std::string& text) {
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// The option's value: after "=", or the next argument.
struct OptionValue {
  // None means that no value was given; an empty value, as from "--serve=", is present and left to
  // the value's own parser.
  std::optional<std::string_view> value;
  // The caller must then skip one more argument.
  bool took_next = false;
};

// The next argument is taken whatever it looks like: in "--serve --window" the value is
// "--window", which then fails as a port.
OptionValue value_of(std::string_view argument, std::string_view name,
                     std::span<const std::string_view> rest) {
  if (argument.size() > name.size() && argument[name.size()] == '=') {
    return {argument.substr(name.size() + 1), false};
  }
  if (rest.empty()) {
    return {std::nullopt, false};
  }
  return {rest.front(), true};
}

// The "=" test keeps "--server" from passing for "--serve".
bool names_option(std::string_view argument, std::string_view name) {
  return argument == name || (argument.starts_with(name) && argument.size() > name.size() &&
                              argument[name.size()] == '=');
}

// A lone "-" is not an option, so it is reported as an unexpected argument.
bool looks_like_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

bool is_host_name_character(char character) {
  return std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '-' ||
         character == '.' || character == '_';
}

}  // namespace

bool is_host_name(std::string_view name) {
  constexpr std::size_t longest_host_name = 253;
  return !name.empty() && name.size() <= longest_host_name && name.front() != '-' &&
         name.front() != '.' && std::all_of(name.begin(), name.end(), is_host_name_character);
}

// The last colon splits address from port, since an IPv6 address has colons of its own:
// "[::1]:8080" gives "[::1]" and "8080", and the address is kept without its brackets. A bare
// "::1" splits into ":" and "1" and is refused, as is ":8080" with its empty address.
std::optional<ServeAt> parse_serve_value(std::string_view value) {
  ServeAt serve_at;
  std::string_view port = value;
  const std::size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) {
    std::string address(value.substr(0, colon));
    port = value.substr(colon + 1);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
      if (!is_ipv6_address(address)) {
        return std::nullopt;
      }
    } else if (!is_ipv4_address(address)) {
      return std::nullopt;
    }
    serve_at.address = address;
  }
  constexpr int highest_port = 65535;
  const std::optional<int> port_number = whole_number(port, 0, highest_port);
  if (!port_number) {
    return std::nullopt;
  }
  serve_at.port = static_cast<std::uint16_t>(*port_number);
  return serve_at;
}

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine command_line;
  bool options_ended = false;
  bool max_sessions_given = false;
  bool allowed_host_given = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (options_ended || !looks_like_option(argument)) {
      return usage_error("unexpected argument", argument);
    }
    const std::span<const std::string_view> rest = arguments.subspan(index + 1);
    if (argument == end_of_options) {
      options_ended = true;
    } else if (argument == "--help") {
      command_line.request = Request::help;
      return command_line;
    } else if (argument == "--version") {
      command_line.request = Request::version;
      return command_line;
    } else if (argument == "--window") {
      command_line.front_end = FrontEnd::window;
    } else if (names_option(argument, "--serve")) {
      const OptionValue given = value_of(argument, "--serve", rest);
      if (!given.value) {
        return usage_error("--serve needs [ADDRESS:]PORT, as in", "--serve 8437");
      }
      const std::optional<ServeAt> serve_at = parse_serve_value(*given.value);
      if (!serve_at) {
        return usage_error("--serve needs [ADDRESS:]PORT, not", *given.value);
      }
      ServeAt given_at = *serve_at;
      given_at.max_sessions = command_line.serve_at.max_sessions;
      given_at.allowed_hosts = std::move(command_line.serve_at.allowed_hosts);
      command_line.serve_at = std::move(given_at);
      command_line.front_end = FrontEnd::page;
      index += given.took_next ? 1 : 0;
    } else if (names_option(argument, "--max-sessions")) {
      const OptionValue given = value_of(argument, "--max-sessions", rest);
      const std::optional<int> number =
          given.value ? whole_number(*given.value, 1, most_sessions) : std::nullopt;
      if (!number) {
        return usage_error("--max-sessions needs a number from 1 to 4096, not",
                           given.value.value_or(""));
      }
      command_line.serve_at.max_sessions = *number;
      max_sessions_given = true;
      index += given.took_next ? 1 : 0;
    } else if (names_option(argument, "--allow-host")) {
      const OptionValue given = value_of(argument, "--allow-host", rest);
      if (!given.value || !is_host_name(*given.value)) {
        return usage_error("--allow-host needs a host name without a port, not",
                           given.value.value_or(""));
      }
      command_line.serve_at.allowed_hosts.emplace_back(*given.value);
      allowed_host_given = true;
      index += given.took_next ? 1 : 0;
    } else {
      return usage_error("unknown option", argument);
    }
  }
  if (max_sessions_given && command_line.front_end != FrontEnd::page) {
    return usage_error("--max-sessions goes with --serve:", "--max-sessions");
  }
  if (allowed_host_given && command_line.front_end != FrontEnd::page) {
    return usage_error("--allow-host goes with --serve:", "--allow-host");
  }
  return command_line;
}

std::string_view help_text() { return help; }

std::string version_line(std::string_view version) {
  return "zorvane " + std::string(version) + "\n";
}

}  // namespace zorvane

#include "options.hpp"

namespace zorvane {

namespace {

constexpr std::string_view end_of_options = "--";
constexpr std::string_view pointer_to_help = " (zorvane --help lists the options)";

constexpr std::string_view help =
    "Usage: zorvane [--window]\n"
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
    "or in a window of its own.\n"
    "\n"
    "Options:\n"
    "  --window   show the console in a window of its own instead of the terminal\n"
    "  --help     print this help and end\n"
    "  --version  print the version and end\n"
    "  --         end of the options\n"
    "\n"
    "Exit status: 0 after Q or the Ctrl+Break ending; 1 when there is no terminal\n"
    "or display, or the terminal goes away; 2 for a wrong argument; after a\n"
    "signal, that signal's own.\n"
    "\n"
    "The keys at each screen are described in the manual page zorvane(1)\n"
    "(man zorvane) and in docs/keys.md with the documentation (share/doc/zorvane).\n";

// An argument as it can stand in one line of text: control characters are written as \xNN.
std::string quoted(std::string_view argument) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  std::string text = "'";
  for (const char character : argument) {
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

bool looks_like_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine command_line;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    if (options_ended || !looks_like_option(argument)) {
      return usage_error("unexpected argument", argument);
    }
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
    } else {
      return usage_error("unknown option", argument);
    }
  }
  return command_line;
}

std::string_view help_text() { return help; }

std::string version_line(std::string_view version) {
  return "zorvane " + std::string(version) + "\n";
}

}  // namespace zorvane

#include "terminal_profile.hpp"

namespace zorvane::terminal {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_linux_console(std::string_view term) {
  return term == "linux" || starts_with(term, "linux-");
}

ColorMode color_mode_for(const TerminalNames& names) {
  if (names.colorterm == "truecolor" || names.colorterm == "24bit" ||
      ends_with(names.term, "-direct")) {
    return ColorMode::direct_rgb;
  }
  if (contains(names.term, "256color")) {
    return ColorMode::indexed256;
  }
  return ColorMode::ansi16;
}

KeyDialect key_dialect_for(std::string_view term) {
  if (is_linux_console(term)) {
    return KeyDialect::linux_console;
  }
  if (starts_with(term, "rxvt")) {
    return KeyDialect::rxvt;
  }
  return KeyDialect::xterm;
}

}  // namespace

TerminalProfile profile_for(const TerminalNames& names) {
  return TerminalProfile{color_mode_for(names), key_dialect_for(names.term),
                         is_linux_console(names.term)};
}

}  // namespace zorvane::terminal

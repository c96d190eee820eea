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

// GNU screen passes the outer terminal's COLORTERM on to its windows but shows only the colours
// its own TERM names (24-bit colour comes out colourless), so inside it TERM alone counts.
bool says_truecolor(const TerminalNames& names) {
  if (!names.screen_session.empty()) {
    return false;
  }
  return names.colorterm == "truecolor" || names.colorterm == "24bit";
}

ColorMode color_mode_for(const TerminalNames& names) {
  if (says_truecolor(names) || ends_with(names.term, "-direct")) {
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

// The terminals known to erase in the background colour in force, whatever their terminal
// descriptions claim (tmux and kitty leave bce out of theirs).
bool erases_in_background(std::string_view term) {
  constexpr std::string_view families[] = {
      "xterm", "rxvt",    "linux", "tmux",    "alacritty", "foot",  "kitty",  "st-",    "vte",
      "gnome", "konsole", "putty", "wezterm", "mlterm",    "Eterm", "mintty", "contour"};
  for (const std::string_view family : families) {
    if (starts_with(term, family)) {
      return true;
    }
  }
  return term == "st" || contains(term, "-bce");
}

// Inside GNU screen erased cells take the default background unless its bce option is on, which
// the program cannot see, so blanks are written there; tmux erases in the background in force.
// Otherwise erases are trusted only to the terminals known to fill in the background: for any
// other TERM (screen reached over ssh, a vt220, a name never seen) blanks are written, which is
// exact everywhere.
EraseColor erase_color_for(const TerminalNames& names) {
  if (!names.screen_session.empty()) {
    return EraseColor::default_background;
  }
  if (!names.tmux.empty() || erases_in_background(names.term)) {
    return EraseColor::current_background;
  }
  return EraseColor::default_background;
}

bool inside_multiplexer(const TerminalNames& names) {
  return !names.screen_session.empty() || !names.tmux.empty() || starts_with(names.term, "tmux") ||
         starts_with(names.term, "screen");
}

// REP only where the terminal's own entry has it, and never through a multiplexer, which may
// pass a terminal's entry on and yet take REP its own way (tmux repeats only ASCII and drops a
// REP after a box-drawing glyph; GNU screen ignores it), nor on the Linux console, which lacks it.
GlyphRepeat glyph_repeat_for(const TerminalNames& names, TerminfoRepeat terminfo_repeat) {
  if (terminfo_repeat == TerminfoRepeat::absent || inside_multiplexer(names) ||
      is_linux_console(names.term)) {
    return GlyphRepeat::none;
  }
  return GlyphRepeat::rep;
}

}  // namespace

TerminalProfile profile_for(const TerminalNames& names, TerminfoRepeat terminfo_repeat) {
  const KeyDialect keys = key_dialect_for(names.term);
  const BrightForeground bright =
      keys == KeyDialect::linux_console ? BrightForeground::bold : BrightForeground::high_numbers;
  return TerminalProfile{color_mode_for(names), keys, erase_color_for(names), bright,
                         glyph_repeat_for(names, terminfo_repeat)};
}

}  // namespace zorvane::terminal

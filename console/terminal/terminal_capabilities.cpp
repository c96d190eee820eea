// The one file that reads the terminfo database.
#include "terminal_capabilities.hpp"

#include <term.h>

#include <cstdint>

namespace zorvane::terminal {

namespace {

enum class CursorAddressing : std::uint8_t { yes, no, unknown };

CursorAddressing cursor_addressing(const std::string& term, int output_fd) {
  int status = 0;
  if (setupterm(term.c_str(), output_fd, &status) != 0) {
    // 1: a hard-copy terminal; 0: no entry, or a generic one that says too little to tell.
    return status == 1 ? CursorAddressing::no : CursorAddressing::unknown;
  }
  const char* const placing = tigetstr("cup");
  // "cup" is a string capability, so the entry either has it or it is null.
  const bool has_it = placing != nullptr;
  del_curterm(cur_term);
  return has_it ? CursorAddressing::yes : CursorAddressing::no;
}

// rep takes the glyph and the count, and xterm's family sends it as the glyph, then
// ESC [ count-1 b: the program writes the glyph itself and relies on that sequence alone.
bool is_csi_repeat(std::string_view repeat) {
  return repeat.find("\x1b[") != std::string_view::npos && !repeat.empty() && repeat.back() == 'b';
}

}  // namespace

TerminfoRepeat terminfo_repeat(std::string_view term, int output_fd) {
  const std::string name(term);
  int status = 0;
  if (setupterm(name.c_str(), output_fd, &status) != 0) {
    return TerminfoRepeat::absent;
  }
  const char* const repeat = tigetstr("rep");
  // -1 would mean rep is not a string capability; null that the entry lacks it.
  const bool has_it =
      repeat != nullptr && reinterpret_cast<std::intptr_t>(repeat) != -1 && is_csi_repeat(repeat);
  del_curterm(cur_term);
  return has_it ? TerminfoRepeat::present : TerminfoRepeat::absent;
}

std::string missing_capability(std::string_view term, int output_fd) {
  const std::string name(term);
  CursorAddressing addressing = cursor_addressing(name, output_fd);
  if (addressing == CursorAddressing::unknown && name == "dumb") {
    addressing = CursorAddressing::no;
  }
  if (addressing != CursorAddressing::no) {
    return {};
  }
  return "zorvane: needs a terminal that can place its cursor; TERM=" + name + " cannot\n";
}

}  // namespace zorvane::terminal

#include "terminfo_entry.hpp"

#include <term.h>
#include <unistd.h>

namespace zorvane::testing {

std::string terminfo_string(const std::string& term, const std::string& capability) {
  int status = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0) {
    return {};
  }
  const char* const value = tigetstr(capability.c_str());
  // tigetstr answers (char*)-1 for a name that is no string capability.
  const bool has_it = value != nullptr && value != reinterpret_cast<const char*>(-1);
  std::string sequence = has_it ? std::string(value) : std::string();
  del_curterm(cur_term);
  return sequence;
}

}  // namespace zorvane::testing

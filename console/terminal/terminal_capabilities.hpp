#pragma once

#include <string>
#include <string_view>

#include "terminal_profile.hpp"

// What the program cannot do without: a terminal that can place its cursor anywhere. Known from
// the terminal's terminfo entry; a name with no entry is taken to be a terminal that can.
namespace zorvane::terminal {

// The line that tells the user what is missing (with its line end); empty when nothing is.
std::string missing_capability(std::string_view term, int output_fd);

// Whether the entry has rep in the form CSI n b; absent where there is no entry.
TerminfoRepeat terminfo_repeat(std::string_view term, int output_fd);

}  // namespace zorvane::terminal

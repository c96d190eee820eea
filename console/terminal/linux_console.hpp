#pragma once

#include <optional>

#include "modifier_watch.hpp"

namespace zorvane::terminal {

// The shift state of the Linux console on fd, or nothing where fd is no virtual console.
std::optional<ConsoleShiftState> read_console_shift_state(int fd);

}  // namespace zorvane::terminal

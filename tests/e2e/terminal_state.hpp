#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "pty_terminal.hpp"

// What the program leaves in the terminal.
namespace zorvane::e2e {

// One past the start of the last occurrence of the part; 0 when there is none.
std::size_t last_of(const std::string& text, std::string_view part);

// Raw mode gone, cursor shown, autowrap on, no synchronized update left open, the keyboard
// protocol popped, and the terminal's own colours in force for whatever the shell writes next.
::testing::AssertionResult terminal_put_back(PtyTerminal& terminal);

// The program ends by itself with status 0 and leaves the terminal as it found it.
::testing::AssertionResult ended_cleanly(PtyTerminal& terminal);

}  // namespace zorvane::e2e

#pragma once

#include <optional>

#include "../console/console.hpp"
#include "../screens/manufacturer.hpp"

namespace zorvane {

// The whole program on a console: the start-up, then the manufacturer loop until Q.
void run_program(Console& console);

[[noreturn]] void manufacturer_loop(Console& console);
void run_programming_sequence(Console& console, Manufacturer make);

// The make that a key of the make menu names, if any; Q and q are handled apart.
std::optional<Manufacturer> make_for_key(char key);

}  // namespace zorvane

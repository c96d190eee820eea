#pragma once

#include <string_view>

namespace zorvane {

// A line on standard error, written at once in one call: a platform that cannot start says why
// before any picture could, and nothing of it waits in a buffer when the process ends.
void say_on_stderr(std::string_view message);

}  // namespace zorvane

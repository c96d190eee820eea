/*
 * Writes straight to the descriptor; a failed or partial write goes unreported.
 */
#include "standard_error.hpp"

#include <unistd.h>

namespace zorvane {

void say_on_stderr(std::string_view message) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace zorvane

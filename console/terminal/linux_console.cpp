// The one file that asks the Linux console's kernel driver for its keyboard state.
#include "linux_console.hpp"

#include <linux/kd.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

namespace zorvane::terminal {

std::optional<ConsoleShiftState> read_console_shift_state(int fd) {
  char shift_request = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &shift_request) != 0) {
    return std::nullopt;
  }
  char leds = 0;
  if (ioctl(fd, KDGKBLED, &leds) != 0) {
    leds = 0;
  }
  return ConsoleShiftState{static_cast<std::uint8_t>(shift_request),
                           static_cast<std::uint8_t>(leds & 0x07)};
}

}  // namespace zorvane::terminal

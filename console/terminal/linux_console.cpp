// The one file that asks the Linux console's kernel driver for its keyboard state.
#include "linux_console.hpp"

#include <linux/kd.h>
#include <linux/tiocl.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zorvane::terminal {

namespace {

// The device numbers of the terminal itself: TIOCGDEV sees through /dev/tty and /dev/console to
// the console behind them; an older kernel has only the file's own numbers.
dev_t device_of(int fd) {
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) {
    return static_cast<dev_t>(device);
  }
  struct stat status {};
  return fstat(fd, &status) == 0 ? status.st_rdev : 0;
}

ConsoleView view_of(int fd) {
  vt_stat state{};
  if (ioctl(fd, VT_GETSTATE, &state) != 0) {
    return ConsoleView::shown;
  }
  const dev_t device = device_of(fd);
  return view_of_console(major(device), minor(device), state.v_active);
}

}  // namespace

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
                           static_cast<std::uint8_t>(leds & 0x07), view_of(fd)};
}

}  // namespace zorvane::terminal

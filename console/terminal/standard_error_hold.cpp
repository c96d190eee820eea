#include "standard_error_hold.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "terminal_session.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace zorvane::terminal {

namespace {

// Read by the crash handlers, so laid down before the hold begins.
struct Hold {
  volatile std::sig_atomic_t active = 0;
  // The real standard error kept aside; -1 where no descriptor was left for it, and the
  // terminal is reached again through the output descriptor.
  int saved_fd = -1;
  int terminal_fd = -1;
  int writing_fd = -1;
};
Hold hold;

int make_memory_file() {
  return memfd_create("zorvane-standard-error", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// A file of a fixed size that cannot grow: writes past its end fail, so a library that keeps
// writing costs no more memory.
bool fix_size(int fd) {
  return ftruncate(fd, held_standard_error_bytes) == 0 &&
         fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) == 0;
}

int real_standard_error() { return hold.saved_fd >= 0 ? hold.saved_fd : hold.terminal_fd; }

// A terminal that takes nothing for this long is given up on.
constexpr int room_waits = 100;
constexpr int room_wait_ms = 10;

void write_all(int fd, const char* bytes, std::size_t length) {
  int waits = 0;
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0 || (errno != EINTR && errno != EAGAIN) || ++waits > room_waits) {
      return;
    }
    struct pollfd room {};
    room.fd = fd;
    room.events = POLLOUT;
    poll(&room, 1, room_wait_ms);
  }
}

void copy_held_out() {
  const off_t held = lseek(STDERR_FILENO, 0, SEEK_CUR);
  if (held <= 0) {
    return;
  }
  std::array<char, 4096> bytes{};
  off_t copied = 0;
  while (copied < held) {
    const auto wanted =
        static_cast<std::size_t>(std::min<off_t>(held - copied, static_cast<off_t>(bytes.size())));
    const ssize_t count = pread(STDERR_FILENO, bytes.data(), wanted, copied);
    if (count <= 0) {
      break;
    }
    write_all(hold.writing_fd, bytes.data(), static_cast<std::size_t>(count));
    copied += count;
  }
  lseek(STDERR_FILENO, 0, SEEK_SET);
}

}  // namespace

void hold_standard_error(int output_fd, int writing_fd) {
  if (hold.active != 0 || !same_terminal(STDERR_FILENO, output_fd)) {
    return;
  }
  hold.terminal_fd = output_fd;
  hold.writing_fd = writing_fd;
  hold.saved_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  int file = make_memory_file();
  if (file < 0 && hold.saved_fd >= 0) {
    close(hold.saved_fd);
    hold.saved_fd = -1;
    file = make_memory_file();
  }
  if (file < 0 && errno == EMFILE) {
    // Not one descriptor left: fd 2's own place is taken, since the same terminal is reached
    // through the output descriptor.
    close(STDERR_FILENO);
    file = make_memory_file();
    if (file < 0) {
      dup2(output_fd, STDERR_FILENO);
      return;
    }
  }
  if (file >= 0 && !fix_size(file)) {
    if (file == STDERR_FILENO) {
      dup2(output_fd, STDERR_FILENO);
    } else {
      close(file);
    }
    file = -1;
  }
  if (file < 0) {
    if (hold.saved_fd >= 0) {
      close(hold.saved_fd);
      hold.saved_fd = -1;
    }
    return;
  }
  if (file != STDERR_FILENO) {
    dup2(file, STDERR_FILENO);
    close(file);
  }
  hold.active = 1;
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer's report ends the process without a signal: what it wrote goes out first.
  __sanitizer_set_death_callback(release_standard_error);
#endif
}

void pass_on_held_standard_error() {
  if (hold.active != 0) {
    copy_held_out();
  }
}

void release_standard_error() {
  if (hold.active == 0) {
    return;
  }
  hold.active = 0;
  copy_held_out();
  dup2(real_standard_error(), STDERR_FILENO);
  if (hold.saved_fd >= 0) {
    close(hold.saved_fd);
    hold.saved_fd = -1;
  }
}

}  // namespace zorvane::terminal

#include "virtual_pc.hpp"

#include <fcntl.h>
#include <linux/kvm.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "console/cp437.hpp"

namespace zorvane::virtual_pc {

namespace {

constexpr std::size_t vcsa_bytes = 4 + 4000;

// The agent: mounts what the kernel gives and holds tty1 open (the kernel resets a console's
// termios when its last user closes it, which would hide what a program left there), then runs
// each line that comes on the second serial
// port as a command and answers with its status, the length of its output and the output.
constexpr std::string_view agent_script = R"agent(#!/bin/busybox sh
/bin/busybox mkdir -p /usr/bin /sbin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
sleep 1000000 < /dev/tty1 > /dev/null 2>&1 &
exec < /dev/ttyS1 > /dev/ttyS1 2>&1
stty raw -echo
echo ready
while read -r line; do
  sh -c "$line" > /tmp/out 2>&1
  echo "$? $(wc -c < /tmp/out)"
  cat /tmp/out
done
)agent";

// The sixteen VGA colours as the ANSI colours the end-to-end tests' terminal names them by.
constexpr std::array<std::uint8_t, 16> ansi_of_vga_color = {0, 4,  2,  6,  1, 5,  3,  7,
                                                            8, 12, 10, 14, 9, 13, 11, 15};

std::string newest_kernel() {
  std::vector<std::string> kernels;
  for (const auto& entry : std::filesystem::directory_iterator("/boot")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("vmlinuz-", 0) == 0) {
      kernels.push_back(entry.path().string());
    }
  }
  if (kernels.empty()) {
    throw std::runtime_error("no kernel in /boot (Debian's linux-image-amd64)");
  }
  std::sort(kernels.begin(), kernels.end());
  return kernels.back();
}

// The accelerators to boot with, in turn: KVM where the device opens and answers, then QEMU's
// software emulation. Some sandboxes offer a /dev/kvm that runs a guest too slowly to boot, so
// the choice is the first that boots, once for the whole test process.
bool kvm_device_answers() {
  const int kvm = open("/dev/kvm", O_RDWR | O_CLOEXEC);
  if (kvm < 0) {
    return false;
  }
  const bool answers = ioctl(kvm, KVM_GET_API_VERSION, 0) == KVM_API_VERSION;
  close(kvm);
  return answers;
}

// A kernel that boots under KVM reaches the agent in a few seconds; one that has not in this
// time is given up for software emulation, which has no limit but the guard time.
constexpr auto kvm_boot_time = std::chrono::seconds{20};

bool& kvm_failed_to_boot() {
  static bool failed = false;
  return failed;
}

int connect_unix(const std::string& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  throw std::runtime_error("QEMU opened no socket " + path);
}

}  // namespace

std::uint8_t ConsoleCells::glyph(int row, int column) const {
  return glyphs_and_attributes[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
}

std::uint8_t ConsoleCells::attribute(int row, int column) const {
  return glyphs_and_attributes[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
}

e2e::TerminalCell ConsoleCells::terminal_cell(int row, int column) const {
  const std::uint8_t attribute_byte = attribute(row, column);
  e2e::TerminalCell cell;
  cell.character = cp437::unicode_of[glyph(row, column)];
  cell.foreground.kind = e2e::TerminalColor::Kind::indexed;
  cell.foreground.index = ansi_of_vga_color[attribute_byte & 0x0F];
  cell.background.kind = e2e::TerminalColor::Kind::indexed;
  // The top bit is blink, or a bright background where blink is off: either is a fault here.
  cell.background.index = ansi_of_vga_color[attribute_byte >> 4];
  return cell;
}

Initramfs VirtualPc::root_with_agent() {
  Initramfs root;
  root.add_file("/bin/busybox", "/bin/busybox");
  root.add_text("/init", agent_script, 0755);
  for (const char* directory : {"/dev", "/proc", "/sys", "/tmp"}) {
    root.add_directory(directory);
  }
  return root;
}

VirtualPc::VirtualPc(const Initramfs& root) {
  char name[] = "/tmp/zorvane-vpc-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    throw std::runtime_error("no temporary directory");
  }
  directory_ = name;
  write_initrd(root);
  if (kvm_device_answers() && !kvm_failed_to_boot()) {
    try {
      boot(Accelerator::kvm, kvm_boot_time);
      return;
    } catch (const std::runtime_error&) {
      stop_qemu();
      kvm_failed_to_boot() = true;
    }
  }
  try {
    boot(Accelerator::software, guard_time);
  } catch (const std::runtime_error& failure) {
    const std::string said = log();
    stop_qemu();
    throw std::runtime_error(std::string(failure.what()) + "\nQEMU and the kernel said:\n" + said);
  }
}

void VirtualPc::stop_qemu() {
  for (Channel* channel : {&data_, &monitor_}) {
    if (channel->fd >= 0) {
      close(channel->fd);
    }
    *channel = Channel{};
  }
  qemu_.reset();
}

void VirtualPc::write_initrd(const Initramfs& root) const {
  std::ofstream out(directory_ + "/initrd.cpio", std::ios::binary);
  out << root.archive();
}

VirtualPc::~VirtualPc() {
  stop_qemu();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void VirtualPc::boot(Accelerator accelerator, std::chrono::seconds boot_time) {
  const std::string initrd = directory_ + "/initrd.cpio";
  uses_kvm_ = accelerator == Accelerator::kvm;
  const std::string monitor_path = directory_ + "/monitor.sock";
  const std::string data_path = directory_ + "/data.sock";
  std::vector<std::string> arguments = {
      "qemu-system-x86_64",
      "-accel",
      uses_kvm_ ? "kvm" : "tcg",
      "-m",
      "512",
      "-nodefaults",
      "-no-reboot",
      "-vga",
      "std",
      "-display",
      "none",
      "-kernel",
      newest_kernel(),
      "-initrd",
      initrd,
      "-append",
      "console=ttyS0 loglevel=4 consoleblank=0 panic=-1",
      "-monitor",
      "unix:" + monitor_path + ",server=on,wait=off",
      "-serial",
      "stdio",
      "-serial",
      "unix:" + data_path + ",server=on,wait=off",
  };
  const std::string log_path = directory_ + "/qemu.log";
  qemu_ = std::make_unique<harness::Child>([&arguments, &log_path] {
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  });
  monitor_.fd = connect_unix(monitor_path, guard_time);
  data_.fd = connect_unix(data_path, guard_time);
  read_until(monitor_, "(qemu) ");
  read_until(data_, "ready\n", boot_time);
}

GuestReply VirtualPc::run(const std::string& command) {
  write_all(data_, command + "\n");
  const std::string header = read_until(data_, "\n");
  GuestReply reply;
  std::size_t length = 0;
  if (std::sscanf(header.c_str(), "%d %zu", &reply.status, &length) != 2) {
    throw std::runtime_error("the agent answered '" + header + "'");
  }
  reply.output = read_exactly(data_, length);
  return reply;
}

void VirtualPc::press(std::string_view keys, int hold_milliseconds) {
  const std::lock_guard<std::mutex> lock(monitor_lock_);
  write_all(monitor_,
            "sendkey " + std::string(keys) + " " + std::to_string(hold_milliseconds) + "\n");
  read_until(monitor_, "(qemu) ");
}

ConsoleCells VirtualPc::console_cells() {
  const GuestReply reply = run("cat /dev/vcsa1 && cut -d' ' -f1 /proc/uptime");
  if (reply.status != 0 || reply.output.size() <= vcsa_bytes) {
    throw std::runtime_error("no cells from /dev/vcsa1: " + reply.output);
  }
  ConsoleCells cells;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.output.data());
  // The header: rows, columns, then the cursor's column and row from 0.
  cells.cursor_column = bytes[2] + 1;
  cells.cursor_row = bytes[3] + 1;
  std::copy_n(bytes + 4, cells.glyphs_and_attributes.size(), cells.glyphs_and_attributes.begin());
  cells.uptime_seconds = std::strtod(reply.output.c_str() + vcsa_bytes, nullptr);
  return cells;
}

std::string VirtualPc::log() const {
  std::ifstream in(directory_ + "/qemu.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string VirtualPc::read_until(Channel& channel, std::string_view end,
                                  std::chrono::seconds limit) {
  std::size_t found = 0;
  while ((found = channel.pending.find(end)) == std::string::npos) {
    read_more(channel, limit);
  }
  std::string text = channel.pending.substr(0, found);
  channel.pending.erase(0, found + end.size());
  return text;
}

std::string VirtualPc::read_exactly(Channel& channel, std::size_t count) {
  while (channel.pending.size() < count) {
    read_more(channel);
  }
  std::string bytes = channel.pending.substr(0, count);
  channel.pending.erase(0, count);
  return bytes;
}

void VirtualPc::read_more(Channel& channel, std::chrono::seconds limit) {
  pollfd ready{channel.fd, POLLIN, 0};
  const int waited = poll(&ready, 1, static_cast<int>(std::chrono::milliseconds{limit}.count()));
  if (waited <= 0) {
    throw std::runtime_error("the virtual PC answered nothing within the guard time");
  }
  char buffer[8192];
  const ssize_t got = read(channel.fd, buffer, sizeof buffer);
  if (got <= 0) {
    throw std::runtime_error("the virtual PC closed its port");
  }
  channel.pending.append(buffer, static_cast<std::size_t>(got));
}

void VirtualPc::write_all(const Channel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(channel.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      throw std::runtime_error("cannot write to the virtual PC");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace zorvane::virtual_pc

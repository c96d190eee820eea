#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "initramfs.hpp"
#include "tests/e2e/vterm_screen.hpp"
#include "tests/harness/child_process.hpp"

// A virtual PC in QEMU booting Debian's own kernel on the VGA text console, with a small agent
// of busybox as its init that runs commands sent over its second serial port; keys are typed
// through QEMU's monitor, as on the PC's keyboard.
namespace zorvane::virtual_pc {

// The kernel's own cells of the first virtual console, read from /dev/vcsa1: a glyph code (a
// place in the VGA font) and a VGA attribute per cell, and the cursor place.
struct ConsoleCells {
  std::array<std::uint8_t, 4000> glyphs_and_attributes{};
  int cursor_row = 1;
  int cursor_column = 1;
  double uptime_seconds = 0;  // the guest's clock when the cells were read

  [[nodiscard]] std::uint8_t glyph(int row, int column) const;
  [[nodiscard]] std::uint8_t attribute(int row, int column) const;
  // The cell as a terminal of the end-to-end tests reports it: the glyph's shape, and the
  // colours as the sixteen ANSI colours.
  [[nodiscard]] e2e::TerminalCell terminal_cell(int row, int column) const;
  friend bool operator==(const ConsoleCells& a, const ConsoleCells& b) {
    return a.glyphs_and_attributes == b.glyphs_and_attributes;
  }
};

struct GuestReply {
  int status = -1;
  std::string output;  // standard output and standard error together
};

class VirtualPc {
 public:
  // The agent, busybox and the directories the agent needs, to which a test adds its own files.
  static Initramfs root_with_agent();

  explicit VirtualPc(const Initramfs& root);
  VirtualPc(const VirtualPc&) = delete;
  VirtualPc& operator=(const VirtualPc&) = delete;
  VirtualPc(VirtualPc&&) = delete;
  VirtualPc& operator=(VirtualPc&&) = delete;
  ~VirtualPc();

  // Runs a command line of busybox's sh in the guest and returns when it has ended.
  GuestReply run(const std::string& command);
  // Types keys with QEMU's monitor, by its key names ("shift", "m", "ctrl-pause"); from any
  // thread.
  void press(std::string_view keys, int hold_milliseconds = 100);
  ConsoleCells console_cells();

  // What the kernel and QEMU said, for failure messages.
  [[nodiscard]] std::string log() const;
  [[nodiscard]] bool uses_kvm() const { return uses_kvm_; }

 private:
  enum class Accelerator : std::uint8_t { kvm, software };
  void write_initrd(const Initramfs& root) const;
  void boot(Accelerator accelerator, std::chrono::seconds boot_time);
  void stop_qemu();
  struct Channel {
    int fd = -1;
    std::string pending;  // bytes read beyond what was asked for
  };
  // Long enough for a loaded machine under QEMU's software emulation; only a guest that hangs
  // comes to it.
  static constexpr std::chrono::seconds guard_time{120};
  std::string read_until(Channel& channel, std::string_view end,
                         std::chrono::seconds limit = guard_time);
  std::string read_exactly(Channel& channel, std::size_t count);
  void read_more(Channel& channel, std::chrono::seconds limit = guard_time);
  void write_all(const Channel& channel, std::string_view bytes);

  std::string directory_;
  std::unique_ptr<harness::Child> qemu_;
  Channel data_;
  Channel monitor_;
  std::mutex monitor_lock_;
  bool uses_kvm_ = false;
};

}  // namespace zorvane::virtual_pc

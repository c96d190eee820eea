#pragma once

#include <set>
#include <string>
#include <string_view>

// A Linux initramfs made at test time: a cpio archive in the kernel's "newc" format, which the
// kernel unpacks into its first root file system.
namespace zorvane::virtual_pc {

class Initramfs {
 public:
  // A file of the test machine, at the same path or another.
  void add_file(const std::string& host_path, const std::string& guest_path);
  // A program with the shared libraries ldd names for it, each at its own path.
  void add_program(const std::string& host_path, const std::string& guest_path);
  void add_text(const std::string& guest_path, std::string_view text, unsigned int mode);
  void add_directory(const std::string& guest_path);

  // The archive, ended by its trailer.
  [[nodiscard]] std::string archive() const;

 private:
  void add_entry(const std::string& guest_path, unsigned int mode, std::string_view data);
  void add_parents(const std::string& guest_path);
  void write_entry(const std::string& guest_path, unsigned int mode, std::string_view data);

  std::string entries_;
  std::set<std::string> directories_;
  std::set<std::string> files_;
  unsigned int next_inode_ = 1;
};

}  // namespace zorvane::virtual_pc

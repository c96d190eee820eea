/*
 * Builds the archive in memory as one growing string of entries. Files, programs and texts all
 * pass through a step that first writes the directories above them, then the entry itself. Two
 * sets remember the directories written and the files added from the host, so that shared ones go
 * in once. The trailer is put on a copy when the archive is asked for, so entries can still be
 * added afterwards.
 */
#include "initramfs.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zorvane::virtual_pc {

namespace {

// The file type bits of a Unix mode, in octal. They share no bit, so testing the directory bit
// tells the two apart.
constexpr unsigned int regular_file = 0100000;
constexpr unsigned int directory = 0040000;

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex8(unsigned long value) {
  // Eight digits and the NUL. The mask keeps a wider value from needing more: 11 becomes 0000000B.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08lX", value & 0xFFFFFFFFUL);
  return digits;
}

void pad_to_four(std::string& out) {
  // Counts from the start of the archive, which works for each entry because the one before it
  // ended on a multiple of four.
  while (out.size() % 4 != 0) {
    out += '\0';
  }
}

// The libraries ldd names, the dynamic loader among them, as absolute paths.
std::set<std::string> shared_libraries_of(const std::string& program) {
  std::set<std::string> libraries;
  const std::string command = "ldd '" + program + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return libraries;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      // Takes the first absolute path of a line: the one after the arrow for a library, the first
      // word for the loader. The kernel's virtual library has no path and is passed over.
      if (!word.empty() && word.front() == '/') {
        libraries.insert(word);
        break;
      }
    }
  }
  pclose(pipe);
  return libraries;
}

}  // namespace

void Initramfs::add_file(const std::string& host_path, const std::string& guest_path) {
  // The first file at a guest path wins, so a library that several programs need is stored once.
  if (!files_.insert(guest_path).second) {
    return;
  }
  struct stat status {};
  if (stat(host_path.c_str(), &status) != 0) {
    throw std::runtime_error("no file " + host_path);
  }
  // Just the permission bits come from the host; stat follows links, so a linked library is stored
  // as a regular file with its target's content.
  add_entry(guest_path, regular_file | (status.st_mode & 07777), read_whole(host_path));
}

void Initramfs::add_program(const std::string& host_path, const std::string& guest_path) {
  add_file(host_path, guest_path);
  for (const std::string& library : shared_libraries_of(host_path)) {
    add_file(library, library);
  }
}

void Initramfs::add_text(const std::string& guest_path, std::string_view text, unsigned int mode) {
  add_entry(guest_path, regular_file | mode, text);
}

// The added slash makes the path count as a parent of itself: "/a/b/" yields "/a" and "/a/b".
void Initramfs::add_directory(const std::string& guest_path) { add_parents(guest_path + "/"); }

void Initramfs::add_parents(const std::string& guest_path) {
  // Starts past the leading slash and goes from the outermost directory inwards, since the kernel
  // creates no missing parents while unpacking.
  for (std::size_t slash = guest_path.find('/', 1); slash != std::string::npos;
       slash = guest_path.find('/', slash + 1)) {
    const std::string parent = guest_path.substr(0, slash);
    if (directories_.insert(parent).second) {
      write_entry(parent, directory | 0755, {});
    }
  }
}

void Initramfs::add_entry(const std::string& guest_path, unsigned int mode, std::string_view data) {
  add_parents(guest_path);
  write_entry(guest_path, mode, data);
}

// newc: a header of "070701" and thirteen 8-digit hexadecimal fields, the name with its NUL,
// then the data, each padded to four bytes; the paths are relative to the root.
void Initramfs::write_entry(const std::string& guest_path, unsigned int mode,
                            std::string_view data) {
  const std::string name = guest_path.substr(guest_path.find_first_not_of('/'));
  entries_ += "070701";
  // Directories get a link count of 2 and files 1, and the name's length includes its NUL. Each
  // entry has its own inode number, while owner, group and time stay zero.
  const unsigned long fields[] = {
      next_inode_++,   mode, 0, 0, (mode & directory) != 0 ? 2UL : 1UL, 0, data.size(), 0, 0, 0, 0,
      name.size() + 1, 0};
  for (const unsigned long field : fields) {
    entries_ += hex8(field);
  }
  entries_ += name;
  entries_ += '\0';
  pad_to_four(entries_);
  entries_ += data;
  pad_to_four(entries_);
}

std::string Initramfs::archive() const {
  std::string out = entries_;
  out += "070701";
  // The 11 is the ten characters of the trailer's name and its NUL.
  const unsigned long fields[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 11, 0};
  for (const unsigned long field : fields) {
    out += hex8(field);
  }
  out += "TRAILER!!!";
  out += '\0';
  pad_to_four(out);
  return out;
}

}  // namespace zorvane::virtual_pc

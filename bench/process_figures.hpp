#pragma once

#include <memory>
#include <vector>

#include "tests/harness/child_process.hpp"

namespace zorvane::bench {

// The memory of the real zorvane process as ps shows it (VmRSS, its anonymous part, VmHWM),
// run in a pseudo-terminal to the make menu and through one sequence.
void print_process_memory_figures(const char* term);

// A busy loop on every core, in processes of its own, for as long as it lives.
class FullCpuLoad {
 public:
  FullCpuLoad();
  ~FullCpuLoad();
  FullCpuLoad(const FullCpuLoad&) = delete;
  FullCpuLoad& operator=(const FullCpuLoad&) = delete;

 private:
  std::vector<std::unique_ptr<harness::Child>> spinners_;
};

}  // namespace zorvane::bench

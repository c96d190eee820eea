#pragma once

#include <array>
#include <csignal>

namespace zorvane {

// The signals of a fault of the process's own: each comes to the thread that faults.
inline constexpr std::array<int, 7> fault_signals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                                     SIGABRT, SIGTRAP, SIGSYS};

}  // namespace zorvane

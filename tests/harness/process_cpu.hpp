#pragma once

#include <sys/types.h>

#include <chrono>

// CPU time, user and system together, to the nanosecond.
namespace zorvane::harness {

// A whole process's, its ended threads included.
std::chrono::nanoseconds process_cpu_time(pid_t process);
// One thread's of a process (its main thread: the process's own id).
std::chrono::nanoseconds thread_cpu_time(pid_t process, pid_t thread);
std::chrono::nanoseconds this_process_cpu_time();
std::chrono::nanoseconds this_thread_cpu_time();

inline double in_milliseconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::milli>(time).count();
}
inline double in_microseconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::micro>(time).count();
}

}  // namespace zorvane::harness

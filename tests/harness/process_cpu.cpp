#include "process_cpu.hpp"

#include <ctime>
#include <fstream>
#include <string>

namespace zorvane::harness {

namespace {

std::chrono::nanoseconds time_on(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) {
    return std::chrono::nanoseconds{0};
  }
  return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

}  // namespace

std::chrono::nanoseconds process_cpu_time(pid_t process) {
  clockid_t clock{};
  if (clock_getcpuclockid(process, &clock) != 0) {
    return std::chrono::nanoseconds{0};
  }
  return time_on(clock);
}

// Another process's thread clocks are not open to clock_gettime; the scheduler's count of the
// thread's time on the CPU is the same figure.
std::chrono::nanoseconds thread_cpu_time(pid_t process, pid_t thread) {
  std::ifstream schedstat("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) +
                          "/schedstat");
  std::int64_t on_cpu_ns = 0;
  schedstat >> on_cpu_ns;
  return std::chrono::nanoseconds{on_cpu_ns};
}

std::chrono::nanoseconds this_process_cpu_time() { return time_on(CLOCK_PROCESS_CPUTIME_ID); }

std::chrono::nanoseconds this_thread_cpu_time() { return time_on(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace zorvane::harness

// The test harness's runner of a child to its end, on a child that fills its pipes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "child_process.hpp"

namespace zorvane::e2e {
namespace {

// More than a pipe holds (64 KiB) on standard error before a word on standard output: a runner
// that read the output to its end first would wait for ever on a child blocked in its write.
TEST(ChildRunner, TakesAFullStandardErrorBeforeTheOutputEnds) {
  constexpr int errors_bytes = 200000;
  EXPECT_EXIT(
      {
        // The guard: a runner that blocks is ended by the alarm, and the test fails.
        alarm(60);
        const ChildOutcome outcome = run_to_end(
            "/bin/sh",
            {"-c", "head -c " + std::to_string(errors_bytes) + " /dev/zero >&2; echo done"},
            {"PATH=/usr/bin:/bin"});
        const bool whole = outcome.status == 0 && outcome.output == "done\n" &&
                           outcome.errors == std::string(errors_bytes, '\0');
        _exit(whole ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorvane::e2e

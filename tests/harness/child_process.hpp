#pragma once

#include <string>
#include <vector>

namespace zorvane::e2e {

struct ChildOutcome {
  int status = -1;  // -1: it did not exit by itself
  std::string output;
  std::string errors;
};

// Where the child's standard input and output go; -1 for a pipe of the test's, whose writing end
// (for the input) is closed at once.
struct ChildStreams {
  int input = -1;
  int output = -1;
};

// Runs the program with the arguments and nothing but the given environment, and waits for it
// to end; its standard error is always a pipe of the test's.
ChildOutcome run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, ChildStreams streams = {});

}  // namespace zorvane::e2e

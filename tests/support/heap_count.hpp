#pragma once

#include <cstddef>

namespace zorvane::testing {

// Bytes held by live allocations through operator new in this test process; counted by the
// test binary's own operator new and delete, so it means the same with or without sanitizers.
std::size_t live_heap_bytes();

}  // namespace zorvane::testing

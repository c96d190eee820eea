/*
 * Replaces the plain and array forms of global operator new and delete so that one atomic counter
 * follows the usable size of live blocks, and live_heap_bytes reads that counter.
 */
#include "heap_count.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live_bytes{0};

void* allocate(std::size_t size) {
  // malloc(0) may return null, which the check below would take for exhaustion.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  live_bytes += malloc_usable_size(block);
  return block;
}

void release(void* block) noexcept {
  if (block != nullptr) {
    // Measured before free, because the block may not be inspected afterwards.
    live_bytes -= malloc_usable_size(block);
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { release(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { release(block); }

namespace zorvane::testing {

std::size_t live_heap_bytes() { return live_bytes.load(); }

}  // namespace zorvane::testing

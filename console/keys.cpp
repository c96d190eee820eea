/*
 * Adds key events to a fixed ring and takes them out oldest first; a push on a full ring changes
 * nothing.
 */
#include "keys.hpp"

namespace zorvane {

void KeyQueue::push(KeyEvent key) {
  if (count_ == capacity) {
    return;
  }
  ring_[(first_ + count_) % capacity] = key;
  ++count_;
}

std::optional<KeyEvent> KeyQueue::pop() {
  if (count_ == 0) {
    return std::nullopt;
  }
  const KeyEvent key = ring_[first_];
  first_ = (first_ + 1) % capacity;
  --count_;
  return key;
}

}  // namespace zorvane

#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace zorvane {

// A first-in, first-out queue of fixed room; what arrives when it is full is lost.
template <typename Item, std::size_t room>
class RingBuffer {
 public:
  static constexpr std::size_t capacity = room;

  // False when the buffer was full and the item is lost.
  bool push(const Item& item) {
    if (count_ == capacity) {
      return false;
    }
    items_[slot(count_)] = item;
    ++count_;
    return true;
  }

  std::optional<Item> pop() {
    if (count_ == 0) {
      return std::nullopt;
    }
    const Item item = items_[first_];
    first_ = (first_ + 1) % capacity;
    --count_;
    return item;
  }

  // Drops the newest item that `droppable` is true of and keeps the others in their order; false
  // when it is true of none.
  template <typename Predicate>
  bool drop_newest(Predicate droppable) {
    for (std::size_t place = count_; place > 0; --place) {
      if (droppable(items_[slot(place - 1)])) {
        for (std::size_t later = place; later < count_; ++later) {
          items_[slot(later - 1)] = items_[slot(later)];
        }
        --count_;
        return true;
      }
    }
    return false;
  }

  void clear() {
    first_ = 0;
    count_ = 0;
  }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  // Where the item that many places after the oldest is kept.
  [[nodiscard]] std::size_t slot(std::size_t place) const { return (first_ + place) % capacity; }

  std::array<Item, capacity> items_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace zorvane

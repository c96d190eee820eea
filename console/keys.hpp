#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorvane {

// A key event in the numbering of the PC keyboard. Extended keys (function and cursor keys and
// their combinations) have character code 0 and are told apart by their scan code.
struct KeyEvent {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;

  [[nodiscard]] constexpr bool is_extended() const { return character == 0; }
  friend constexpr bool operator==(KeyEvent, KeyEvent) = default;
};

// The moment a key goes down. Shift, Ctrl, Alt and the lock keys on their own make a key-down
// without an event; Ctrl+Break makes one that sets the break latch and carries no event.
struct KeyDown {
  std::optional<KeyEvent> event;
  bool is_ctrl_break = false;

  static constexpr KeyDown of(KeyEvent key) { return KeyDown{key, false}; }
  static constexpr KeyDown modifier_only() { return KeyDown{std::nullopt, false}; }
  static constexpr KeyDown ctrl_break() { return KeyDown{std::nullopt, true}; }
  friend constexpr bool operator==(const KeyDown&, const KeyDown&) = default;
};

// Scan codes of the keys that the console's users name.
namespace scan {
inline constexpr std::uint8_t f1 = 59;
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
}  // namespace scan

// The BIOS type-ahead buffer: 15 events, first in first out; an event that finds it full is lost.
class KeyQueue {
 public:
  static constexpr std::size_t capacity = 15;

  void push(KeyEvent key);
  std::optional<KeyEvent> pop();
  void clear() { count_ = 0; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  std::array<KeyEvent, capacity> ring_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace zorvane

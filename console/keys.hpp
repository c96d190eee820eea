#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc_timing.hpp"
#include "ring_buffer.hpp"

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
// without an event; Ctrl+Break makes one that sets the break latch and carries no event. Made
// only by its named factories.
class KeyDown {
 public:
  // A key-down without an event, as modifier_only(): what a buffer holds before anything came.
  constexpr KeyDown() = default;

  static constexpr KeyDown of(KeyEvent key) { return KeyDown(key, Kind::key); }
  static constexpr KeyDown modifier_only() { return KeyDown(std::nullopt, Kind::key); }
  static constexpr KeyDown ctrl_break() { return KeyDown(std::nullopt, Kind::ctrl_break); }
  // The same key-down, dated by the moment its bytes arrived.
  [[nodiscard]] constexpr KeyDown dated(Instant arrived) const {
    KeyDown dated_copy = *this;
    dated_copy.arrived_at_ = arrived;
    return dated_copy;
  }

  [[nodiscard]] constexpr std::optional<KeyEvent> event() const { return event_; }
  [[nodiscard]] constexpr bool is_ctrl_break() const { return kind_ == Kind::ctrl_break; }
  // When its bytes arrived, where the platform learns of a key only some time after it went down
  // (a lone Escape, known as such only once no more bytes follow); none: as it is delivered.
  [[nodiscard]] constexpr std::optional<Instant> arrived_at() const { return arrived_at_; }

  friend constexpr bool operator==(const KeyDown&, const KeyDown&) = default;

 private:
  enum class Kind : std::uint8_t { key, ctrl_break };

  constexpr KeyDown(std::optional<KeyEvent> event, Kind kind) : event_(event), kind_(kind) {}

  std::optional<KeyEvent> event_;
  Kind kind_ = Kind::key;
  std::optional<Instant> arrived_at_;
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
using KeyQueue = RingBuffer<KeyEvent, 15>;

}  // namespace zorvane

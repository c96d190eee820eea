#pragma once

#include <cstdint>
#include <optional>

// Sees bare modifier presses in the shift state that the Linux console's kernel reports: a
// modifier bit that comes on, or a lock that changes, is a key going down.
namespace zorvane::terminal {

struct ConsoleShiftState {
  std::uint8_t modifiers = 0;  // the kernel's shift_state: Shift, AltGr, Ctrl, Alt and their sides
  std::uint8_t locks = 0;      // the lock LEDs: Scroll, Num, Caps

  friend constexpr bool operator==(ConsoleShiftState, ConsoleShiftState) = default;
};

class ModifierWatch {
 public:
  void start(ConsoleShiftState state) { last_ = state; }
  void stop() { last_.reset(); }
  [[nodiscard]] bool watching() const { return last_.has_value(); }

  // True when a key went down between the last look and this one.
  bool key_went_down(ConsoleShiftState state) {
    if (!last_) {
      return false;
    }
    const bool pressed = (state.modifiers & ~last_->modifiers) != 0 || state.locks != last_->locks;
    last_ = state;
    return pressed;
  }

 private:
  std::optional<ConsoleShiftState> last_;
};

}  // namespace zorvane::terminal

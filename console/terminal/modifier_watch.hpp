#pragma once

#include <cstdint>
#include <optional>

// Sees bare modifier presses in the shift state that the Linux console's kernel reports: a
// modifier bit that comes on, or a lock that changes, is a key going down. The kernel keeps one
// shift state for all its virtual consoles, so it counts only between two looks that both found
// the program's own console on the screen: keys pressed on another console are someone else's,
// and so are those still held when the program's console comes back (Alt of Alt+F1).
namespace zorvane::terminal {

// Whether the program's virtual console is the one the screen shows.
enum class ConsoleView : std::uint8_t { shown, hidden };

struct ConsoleShiftState {
  std::uint8_t modifiers = 0;  // the kernel's shift_state: Shift, AltGr, Ctrl, Alt and their sides
  std::uint8_t locks = 0;      // the lock LEDs of the program's console: Scroll, Num, Caps
  ConsoleView view = ConsoleView::shown;

  friend constexpr bool operator==(ConsoleShiftState, ConsoleShiftState) = default;
};

// The kernel's numbers for its virtual consoles tty1 to tty63: major 4, the console's number as
// the minor (minor 0 is tty0, whichever console is shown; 64 on are serial lines).
inline constexpr unsigned int virtual_console_major = 4;
inline constexpr unsigned int last_virtual_console = 63;

// How the program's console stands to the one shown: its device numbers against the number of
// the console shown. A device that names no one console (tty0, or numbers not known) is taken
// as the console shown.
constexpr ConsoleView view_of_console(unsigned int major, unsigned int minor,
                                      unsigned int shown_console) {
  const bool names_one_console =
      major == virtual_console_major && minor >= 1 && minor <= last_virtual_console;
  return !names_one_console || minor == shown_console ? ConsoleView::shown : ConsoleView::hidden;
}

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
    const bool both_shown = last_->view == ConsoleView::shown && state.view == ConsoleView::shown;
    const bool changed = (state.modifiers & ~last_->modifiers) != 0 || state.locks != last_->locks;
    const bool pressed = both_shown && changed;
    last_ = state;
    return pressed;
  }

 private:
  std::optional<ConsoleShiftState> last_;
};

}  // namespace zorvane::terminal

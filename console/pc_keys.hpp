#pragma once

#include <cstdint>
#include <optional>

#include "keys.hpp"

// The key events of the PC keyboard for a key and the modifiers held with it, as the BIOS
// makes them: Alt is looked at first, then Ctrl, then Shift.
namespace zorvane {

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

// The keys with character code 0 and a scan code of their own.
enum class ExtendedKey : std::uint8_t {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  home,
  up,
  page_up,
  left,
  right,
  end,
  down,
  page_down,
  insert,
  del,
};

// The unshifted characters of the keys that type a control character, as typing_key_event
// takes them.
namespace control_character {
inline constexpr char32_t backspace = 8;
inline constexpr char32_t tab = 9;
inline constexpr char32_t enter = 13;
inline constexpr char32_t escape = 27;
}  // namespace control_character

KeyEvent extended_key_event(ExtendedKey key, Modifiers modifiers);
ExtendedKey function_key(int number);  // 1 to 12

// Keys that type a character: the event of the key whose unshifted character is `base` (a
// printable ASCII character, or 8 Backspace, 9 Tab, 13 Enter, 27 Escape), with `typed` the
// glyph code that the key types with the modifiers in force (for Shift, say), if any. No value:
// the combination makes no event on the PC (Ctrl+1, Alt+a letter-less key), though it is a
// key-down all the same.
std::optional<KeyEvent> typing_key_event(char32_t base, std::optional<std::uint8_t> typed,
                                         Modifiers modifiers);

// The Alt scan code of the key that types an ASCII character with or without Shift, if any.
std::optional<std::uint8_t> alt_scan_code(char32_t character);

// The character that Shift gives with a key on the US layout, for terminals that report the key
// but not the text.
char32_t us_shifted(char32_t base);

}  // namespace zorvane

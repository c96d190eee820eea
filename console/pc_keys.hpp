#pragma once

#include <cstdint>
#include <optional>

#include "keys.hpp"

// The key events of the PC keyboard for a key and the modifiers held with it, as the BIOS
// makes them: Alt is looked at first, then Ctrl, then Shift.
namespace zorvane {

enum class Modifier : std::uint8_t {
  shift = 1U << 0U,
  alt = 1U << 1U,
  ctrl = 1U << 2U,
};

// The modifiers held with a key: a set of them, built by naming each (Modifier::shift |
// Modifier::ctrl), never by position.
class Modifiers {
 public:
  constexpr Modifiers() = default;
  // One modifier alone; a Modifier stands for its set wherever a set is taken.
  constexpr Modifiers(Modifier modifier) : bits_(bit_of(modifier)) {}

  [[nodiscard]] constexpr bool has(Modifier modifier) const {
    return (bits_ & bit_of(modifier)) != 0;
  }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
  // Those of the set that are also in `kept`.
  [[nodiscard]] constexpr Modifiers only(Modifiers kept) const {
    return from_bits(static_cast<std::uint8_t>(bits_ & kept.bits_));
  }

  constexpr Modifiers& operator|=(Modifiers more) {
    bits_ = static_cast<std::uint8_t>(bits_ | more.bits_);
    return *this;
  }
  friend constexpr Modifiers operator|(Modifiers left, Modifiers right) { return left |= right; }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;

 private:
  static constexpr std::uint8_t bit_of(Modifier modifier) {
    return static_cast<std::uint8_t>(modifier);
  }
  static constexpr Modifiers from_bits(std::uint8_t bits) {
    Modifiers modifiers;
    modifiers.bits_ = bits;
    return modifiers;
  }

  std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier left, Modifier right) {
  return Modifiers(left) | Modifiers(right);
}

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

// The event of the key whose unshifted character on the US layout is `base` (printable ASCII),
// typing what the US layout types there with the modifiers: the key a place gives when the
// layout's character for it is not in code page 437 (a Czech ě, AltGr's €), so that it is a key
// all the same, as on the PC, whose keys are places. No value: a combination that makes no event
// on the PC.
std::optional<KeyEvent> us_layout_key_event(char32_t base, Modifiers modifiers);

// The Alt scan code of the key that types an ASCII character with or without Shift, if any.
std::optional<std::uint8_t> alt_scan_code(char32_t character);

// The character that Shift gives with a key on the US layout, for terminals that report the key
// but not the text.
char32_t us_shifted(char32_t base);

}  // namespace zorvane

#include "browser_keys.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "../cp437.hpp"
#include "../pc_keys.hpp"
#include "../utf8.hpp"

namespace zorvane::browser {

namespace {

using namespace control_character;

// The keys with character code 0, by their KeyboardEvent.code.
struct ExtendedPlace {
  std::string_view code;
  ExtendedKey key;
};
constexpr std::array<ExtendedPlace, 22> extended_places = {{
    {"F1", ExtendedKey::f1},
    {"F2", ExtendedKey::f2},
    {"F3", ExtendedKey::f3},
    {"F4", ExtendedKey::f4},
    {"F5", ExtendedKey::f5},
    {"F6", ExtendedKey::f6},
    {"F7", ExtendedKey::f7},
    {"F8", ExtendedKey::f8},
    {"F9", ExtendedKey::f9},
    {"F10", ExtendedKey::f10},
    {"F11", ExtendedKey::f11},
    {"F12", ExtendedKey::f12},
    {"Home", ExtendedKey::home},
    {"ArrowUp", ExtendedKey::up},
    {"PageUp", ExtendedKey::page_up},
    {"ArrowLeft", ExtendedKey::left},
    {"ArrowRight", ExtendedKey::right},
    {"End", ExtendedKey::end},
    {"ArrowDown", ExtendedKey::down},
    {"PageDown", ExtendedKey::page_down},
    {"Insert", ExtendedKey::insert},
    {"Delete", ExtendedKey::del},
}};

// The keypad's digit keys: the character each types with Num Lock, the cursor key each is
// without it or with Shift (the 5 is none).
struct KeypadPlace {
  std::string_view code;
  char digit;
  std::optional<ExtendedKey> cursor;
};
constexpr std::array<KeypadPlace, 11> keypad_places = {{
    {"Numpad7", '7', ExtendedKey::home},
    {"Numpad8", '8', ExtendedKey::up},
    {"Numpad9", '9', ExtendedKey::page_up},
    {"Numpad4", '4', ExtendedKey::left},
    {"Numpad5", '5', std::nullopt},
    {"Numpad6", '6', ExtendedKey::right},
    {"Numpad1", '1', ExtendedKey::end},
    {"Numpad2", '2', ExtendedKey::down},
    {"Numpad3", '3', ExtendedKey::page_down},
    {"Numpad0", '0', ExtendedKey::insert},
    {"NumpadDecimal", '.', ExtendedKey::del},
}};

// The four keys that type a control code whatever the layout.
struct ControlPlace {
  std::string_view code;
  char32_t character;
};
constexpr std::array<ControlPlace, 5> control_places = {{
    {"Enter", enter},
    {"NumpadEnter", enter},
    {"Tab", tab},
    {"Backspace", backspace},
    {"Escape", escape},
}};

// The unshifted character of a key at its place on the US layout, which is where the PC's scan
// codes come from; letters and digits are worked out from their codes.
struct UsPlace {
  std::string_view code;
  char32_t character;
};
constexpr std::array<UsPlace, 18> us_places = {{
    {"Minus", U'-'},
    {"NumpadSubtract", U'-'},
    {"Equal", U'='},
    {"NumpadAdd", U'+'},
    {"NumpadMultiply", U'*'},
    {"BracketLeft", U'['},
    {"BracketRight", U']'},
    {"Backslash", U'\\'},
    {"IntlBackslash", U'\\'},
    {"Semicolon", U';'},
    {"Quote", U'\''},
    {"Backquote", U'`'},
    {"Comma", U','},
    {"Period", U'.'},
    {"Slash", U'/'},
    {"NumpadDivide", U'/'},
    {"Space", U' '},
    {"IntlRo", U'/'},
}};

template <typename Place, std::size_t size>
const Place* find_place(const std::array<Place, size>& places, std::string_view code) {
  const auto found = std::find_if(places.begin(), places.end(),
                                  [code](const Place& place) { return place.code == code; });
  return found == places.end() ? nullptr : &*found;
}

std::optional<char32_t> us_character_at(std::string_view code) {
  constexpr std::string_view letter_prefix = "Key";
  constexpr std::string_view digit_prefix = "Digit";
  if (code.size() == letter_prefix.size() + 1 && code.starts_with(letter_prefix) &&
      code.back() >= 'A' && code.back() <= 'Z') {
    return static_cast<char32_t>(code.back() - 'A' + 'a');
  }
  if (code.size() == digit_prefix.size() + 1 && code.starts_with(digit_prefix) &&
      code.back() >= '0' && code.back() <= '9') {
    return static_cast<char32_t>(code.back());
  }
  if (const UsPlace* place = find_place(us_places, code)) {
    return place->character;
  }
  return std::nullopt;
}

Modifiers modifiers_of(const BrowserKey& key) {
  // AltGr types the layout's third characters; it is neither Ctrl nor Alt to the console (some
  // systems report it as Ctrl and Alt held together as well).
  const bool level_three = key.has(key_flags::alt_graph);
  Modifiers modifiers;
  if (key.has(key_flags::shift)) {
    modifiers |= Modifier::shift;
  }
  if (!level_three && key.has(key_flags::alt)) {
    modifiers |= Modifier::alt;
  }
  if (!level_three && key.has(key_flags::ctrl)) {
    modifiers |= Modifier::ctrl;
  }
  return modifiers;
}

// The one character of KeyboardEvent.key, when it is a character and not a key's name
// ("Shift", "Dead", "Unidentified").
std::optional<char32_t> typed_character(std::string_view text) {
  const std::optional<char32_t> character = take_utf8_character(text);
  return text.empty() ? character : std::nullopt;
}

bool is_break_key(const BrowserKey& key) {
  // Ctrl+Pause reaches a browser as the Pause key named "Cancel" (the Break of its keyboard).
  return key.has(key_flags::ctrl) && (key.code == "Pause" || key.code == "ScrollLock" ||
                                      key.key == "Cancel" || key.key == "Pause");
}

KeyDown key_down_of(std::optional<KeyEvent> event) {
  return event ? KeyDown::of(*event) : KeyDown::modifier_only();
}

// With Num Lock and without Shift the keypad types its digits (the layout's own, such as the
// comma of a German keypad, or its own digit where code page 437 lacks the layout's); otherwise it
// is the cursor block. Alt with a keypad digit builds a code on the PC and makes no event of its
// own.
KeyDown keypad_key_down(const KeypadPlace& place, const BrowserKey& key, Modifiers modifiers) {
  if (modifiers.has(Modifier::alt)) {
    return KeyDown::modifier_only();
  }
  if (key.has(key_flags::num_lock) && !modifiers.has(Modifier::shift) &&
      !modifiers.has(Modifier::ctrl)) {
    const std::optional<char32_t> typed = typed_character(key.key);
    const std::optional<std::uint8_t> glyph = typed ? cp437::from_unicode(*typed) : std::nullopt;
    return KeyDown::of(KeyEvent{glyph.value_or(static_cast<std::uint8_t>(place.digit)), 0});
  }
  if (!place.cursor) {
    return KeyDown::modifier_only();
  }
  return KeyDown::of(extended_key_event(*place.cursor, modifiers.only(Modifier::ctrl)));
}

// Ctrl and Alt combinations: Alt by the key's place, Ctrl by the layout's letter (Ctrl+A is 1
// wherever A is) and by place for the other keys.
KeyDown combination_key_down(const BrowserKey& key, Modifiers modifiers) {
  std::optional<char32_t> base = us_character_at(key.code);
  if (modifiers.has(Modifier::ctrl) && !modifiers.has(Modifier::alt)) {
    const std::optional<char32_t> letter = typed_character(key.key);
    if (letter && ((*letter >= 'a' && *letter <= 'z') || (*letter >= 'A' && *letter <= 'Z'))) {
      base = *letter;
    }
  }
  if (!base) {
    return KeyDown::modifier_only();
  }
  return key_down_of(typing_key_event(*base, std::nullopt, modifiers));
}

// A key that types text; a key of the typing block whose text code page 437 lacks, or that the
// browser cannot name, is its place's key; a modifier, a lock key or a dead key alone is a
// key-down without an event.
KeyDown typed_key_down(const BrowserKey& key, Modifiers modifiers) {
  const std::optional<char32_t> place = us_character_at(key.code);
  const std::optional<char32_t> character = typed_character(key.key);
  const std::optional<std::uint8_t> glyph =
      character ? cp437::from_unicode(*character) : std::nullopt;
  if (place && !glyph && (character || key.key == "Unidentified")) {
    return key_down_of(us_layout_key_event(*place, modifiers));
  }
  if (!character) {
    return KeyDown::modifier_only();
  }
  return key_down_of(typing_key_event(place.value_or(*character), glyph, modifiers));
}

}  // namespace

KeyDown pc_key_down(const BrowserKey& key) {
  if (is_break_key(key)) {
    return KeyDown::ctrl_break();
  }
  const Modifiers modifiers = modifiers_of(key);
  if (const ExtendedPlace* place = find_place(extended_places, key.code)) {
    return KeyDown::of(extended_key_event(place->key, modifiers));
  }
  if (const KeypadPlace* place = find_place(keypad_places, key.code)) {
    return keypad_key_down(*place, key, modifiers);
  }
  if (const ControlPlace* place = find_place(control_places, key.code)) {
    return key_down_of(typing_key_event(place->character, std::nullopt, modifiers));
  }
  if (!modifiers.only(Modifier::alt | Modifier::ctrl).empty()) {
    return combination_key_down(key, modifiers);
  }
  return typed_key_down(key, modifiers);
}

}  // namespace zorvane::browser

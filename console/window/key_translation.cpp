#include "key_translation.hpp"

#include <optional>
#include <string_view>

#include "../cp437.hpp"
#include "../pc_keys.hpp"
#include "../utf8.hpp"
#include "scancode_places.hpp"

namespace zorvane::window {

namespace {

// The level of the key's characters that the modifiers choose: AltGr's is the third.
enum class KeyLevel : std::uint8_t { ordinary, third };

// The text's first character is neither the key's own character nor its capital.
bool types_other_than_its_own(const SDL_Keysym& key, std::string_view text);

KeyLevel level_of(const SDL_Keysym& key, RightAlt right_alt, std::string_view text) {
  if ((key.mod & KMOD_MODE) != 0) {
    return KeyLevel::third;
  }
  if ((key.mod & KMOD_RALT) == 0 || (key.mod & KMOD_LALT) != 0) {
    return KeyLevel::ordinary;
  }
  switch (right_alt) {
    case RightAlt::alt_gr:
      return KeyLevel::third;
    case RightAlt::alt:
      return KeyLevel::ordinary;
    case RightAlt::unknown:
      break;
  }
  return types_other_than_its_own(key, text) ? KeyLevel::third : KeyLevel::ordinary;
}

Modifiers modifiers_of(const SDL_Keysym& key, KeyLevel level) {
  // AltGr types the layout's third characters; it is neither Ctrl nor Alt to the console.
  const bool third = level == KeyLevel::third;
  Modifiers modifiers;
  if ((key.mod & KMOD_SHIFT) != 0) {
    modifiers |= Modifier::shift;
  }
  if (!third && (key.mod & KMOD_ALT) != 0) {
    modifiers |= Modifier::alt;
  }
  if (!third && (key.mod & KMOD_CTRL) != 0) {
    modifiers |= Modifier::ctrl;
  }
  return modifiers;
}

std::optional<ExtendedKey> function_or_cursor_key(SDL_Scancode code) {
  const ExtendedPlace* place = place_in(extended_places, code);
  return place != nullptr ? std::optional(place->key) : std::nullopt;
}

// The keypad's digit keys as cursor keys, as they are without Num Lock or with Shift.
std::optional<ExtendedKey> keypad_cursor_key(SDL_Scancode code) {
  const KeypadPlace* place = place_in(keypad_places, code);
  return place != nullptr ? place->cursor : std::nullopt;
}

bool is_keypad_digit_key(SDL_Scancode code) { return place_in(keypad_places, code) != nullptr; }

std::optional<char32_t> control_key_character(SDL_Scancode code) {
  const CharacterPlace* place = place_in(control_places, code);
  return place != nullptr ? std::optional(place->character) : std::nullopt;
}

std::optional<char32_t> us_character_at(SDL_Scancode code) {
  const CharacterPlace* place = place_in(us_layout_places, code);
  return place != nullptr ? std::optional(place->character) : std::nullopt;
}

// The key's character for Ctrl: the layout's letter (Ctrl+A is 1 wherever A is), other keys by
// their place.
std::optional<char32_t> ctrl_base(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    return static_cast<char32_t>(key.sym);
  }
  return us_character_at(key.scancode);
}

// A keypad digit key that types its character: with Num Lock, and without Shift, Ctrl or Alt.
bool types_keypad_text(const SDL_Keysym& key, Modifiers modifiers) {
  return is_keypad_digit_key(key.scancode) && (key.mod & KMOD_NUM) != 0 && modifiers.empty();
}

bool is_break_key(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  return ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.scancode == SDL_SCANCODE_SCROLLLOCK ||
                  key.sym == SDLK_PAUSE);
}

bool is_full_screen_toggle(const SDL_Keysym& key, Modifiers modifiers) {
  return modifiers.has(Modifier::alt) && !modifiers.has(Modifier::ctrl) &&
         (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

bool types_other_than_its_own(const SDL_Keysym& key, std::string_view text) {
  const std::optional<char32_t> typed = take_utf8_character(text);
  if (!typed) {
    return false;
  }
  const auto own = static_cast<char32_t>(key.sym);
  const char32_t capital = own >= U'a' && own <= U'z' ? own - (U'a' - U'A') : own;
  return *typed != own && *typed != capital;
}

std::optional<std::uint8_t> code_page_code(std::optional<char32_t> character) {
  return character ? cp437::from_unicode(*character) : std::nullopt;
}

class Translation {
 public:
  Translation(RightAlt right_alt, std::vector<WindowInput>& inputs)
      : right_alt_(right_alt), inputs_(inputs) {}

  // The key-down, and whether it takes the text that follows it.
  void key_went_down(const SDL_Keysym& key, const SDL_Event* text_after) {
    const std::string_view text =
        text_after != nullptr ? std::string_view(text_after->text.text) : std::string_view();
    const Modifiers modifiers = modifiers_of(key, level_of(key, right_alt_, text));
    if (is_full_screen_toggle(key, modifiers)) {
      inputs_.push_back(WindowInput{WindowInput::Kind::toggle_full_screen, {}});
      return;
    }
    if (is_break_key(key)) {
      push(KeyDown::ctrl_break());
      return;
    }
    if (types_keypad_text(key, modifiers) && !text.empty()) {
      // The layout's own, such as the comma of a German keypad.
      typed(text, key.scancode, modifiers);
      return;
    }
    if (const std::optional<KeyDown> fixed = fixed_key_down(key, modifiers)) {
      push(*fixed);
      return;
    }
    if (!modifiers.only(Modifier::alt | Modifier::ctrl).empty()) {
      push(combination_key_down(key, modifiers));
      return;
    }
    typed(text, key.scancode, modifiers);
  }

  // Text without a key of its own, as from an input method.
  void text_arrived(std::string_view text) { typed(text, SDL_SCANCODE_UNKNOWN, Modifiers{}); }

 private:
  void push(KeyDown key_down) {
    inputs_.push_back(WindowInput{WindowInput::Kind::key_down, key_down});
  }

  // Keys whose events do not depend on the layout's text.
  static std::optional<KeyDown> fixed_key_down(const SDL_Keysym& key, Modifiers modifiers) {
    if (const std::optional<ExtendedKey> extended = function_or_cursor_key(key.scancode)) {
      return KeyDown::of(extended_key_event(*extended, modifiers));
    }
    if (is_keypad_digit_key(key.scancode)) {
      return keypad_key_down(key, modifiers);
    }
    if (const std::optional<char32_t> control = control_key_character(key.scancode)) {
      return key_down_of(typing_key_event(*control, std::nullopt, modifiers));
    }
    return std::nullopt;
  }

  // With Num Lock and without Shift the keypad types its digits; otherwise it is the cursor
  // block (the 5 alone makes no event). Alt with a keypad digit builds a code on the PC and makes
  // no event of its own.
  static KeyDown keypad_key_down(const SDL_Keysym& key, Modifiers modifiers) {
    if (modifiers.has(Modifier::alt)) {
      return KeyDown::modifier_only();
    }
    if (types_keypad_text(key, modifiers)) {
      const char digit = place_in(keypad_places, key.scancode)->character;
      return KeyDown::of(KeyEvent{static_cast<std::uint8_t>(digit), 0});
    }
    const std::optional<ExtendedKey> cursor = keypad_cursor_key(key.scancode);
    if (!cursor) {
      return KeyDown::modifier_only();
    }
    return KeyDown::of(extended_key_event(*cursor, modifiers.only(Modifier::ctrl)));
  }

  static KeyDown combination_key_down(const SDL_Keysym& key, Modifiers modifiers) {
    const std::optional<char32_t> base =
        modifiers.has(Modifier::alt) ? us_character_at(key.scancode) : ctrl_base(key);
    if (!base) {
      return KeyDown::modifier_only();
    }
    return key_down_of(typing_key_event(*base, std::nullopt, modifiers));
  }

  // A key that types text (one event for each of its characters that code page 437 has); a key
  // whose text has none of them is its place's key; a modifier, a lock key or a dead key alone,
  // which type no text, are a key-down without an event.
  void typed(std::string_view text, SDL_Scancode code, Modifiers modifiers) {
    const bool has_text = !text.empty();
    bool any = false;
    while (const std::optional<char32_t> character = take_utf8_character(text)) {
      const std::optional<std::uint8_t> glyph = code_page_code(character);
      const char32_t base = us_character_at(code).value_or(*character);
      const std::optional<KeyEvent> event = typing_key_event(base, glyph, modifiers);
      if (event) {
        push(KeyDown::of(*event));
        any = true;
      }
    }
    if (!any && code != SDL_SCANCODE_UNKNOWN) {
      push(has_text ? place_key_down(code, modifiers) : KeyDown::modifier_only());
    }
  }

  // The key of the place as the US layout types it; the keypad's digit keys type their digit.
  static KeyDown place_key_down(SDL_Scancode code, Modifiers modifiers) {
    if (const KeypadPlace* keypad = place_in(keypad_places, code)) {
      return KeyDown::of(KeyEvent{static_cast<std::uint8_t>(keypad->character), 0});
    }
    const std::optional<char32_t> base = us_character_at(code);
    return base ? key_down_of(us_layout_key_event(*base, modifiers)) : KeyDown::modifier_only();
  }

  static KeyDown key_down_of(std::optional<KeyEvent> event) {
    return event ? KeyDown::of(*event) : KeyDown::modifier_only();
  }

  RightAlt right_alt_;
  std::vector<WindowInput>& inputs_;
};

}  // namespace

void translate_key_events(std::span<const SDL_Event> events, RightAlt right_alt,
                          std::vector<WindowInput>& inputs) {
  Translation translation(right_alt, inputs);
  for (std::size_t index = 0; index < events.size(); ++index) {
    const SDL_Event& event = events[index];
    if (event.type == SDL_TEXTINPUT) {
      translation.text_arrived(event.text.text);
      continue;
    }
    if (event.type != SDL_KEYDOWN) {
      continue;
    }
    const bool text_follows = index + 1 < events.size() && events[index + 1].type == SDL_TEXTINPUT;
    translation.key_went_down(event.key.keysym, text_follows ? &events[index + 1] : nullptr);
    if (text_follows) {
      ++index;
    }
  }
}

}  // namespace zorvane::window

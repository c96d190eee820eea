#include "key_translation.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "../cp437.hpp"
#include "../pc_keys.hpp"
#include "../utf8.hpp"

namespace zorvane::window {

namespace {

using namespace control_character;

Modifiers modifiers_of(const SDL_Keysym& key) {
  // AltGr types the layout's third characters; it is neither Ctrl nor Alt to the console.
  const bool level_three = (key.mod & KMOD_MODE) != 0;
  Modifiers modifiers;
  if ((key.mod & KMOD_SHIFT) != 0) {
    modifiers |= Modifier::shift;
  }
  if (!level_three && (key.mod & KMOD_ALT) != 0) {
    modifiers |= Modifier::alt;
  }
  if (!level_three && (key.mod & KMOD_CTRL) != 0) {
    modifiers |= Modifier::ctrl;
  }
  return modifiers;
}

std::optional<ExtendedKey> function_or_cursor_key(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return function_key(static_cast<int>(code - SDL_SCANCODE_F1) + 1);
  }
  switch (code) {
    case SDL_SCANCODE_HOME:
      return ExtendedKey::home;
    case SDL_SCANCODE_UP:
      return ExtendedKey::up;
    case SDL_SCANCODE_PAGEUP:
      return ExtendedKey::page_up;
    case SDL_SCANCODE_LEFT:
      return ExtendedKey::left;
    case SDL_SCANCODE_RIGHT:
      return ExtendedKey::right;
    case SDL_SCANCODE_END:
      return ExtendedKey::end;
    case SDL_SCANCODE_DOWN:
      return ExtendedKey::down;
    case SDL_SCANCODE_PAGEDOWN:
      return ExtendedKey::page_down;
    case SDL_SCANCODE_INSERT:
      return ExtendedKey::insert;
    case SDL_SCANCODE_DELETE:
      return ExtendedKey::del;
    default:
      return std::nullopt;
  }
}

// The keypad's digit keys as cursor keys, as they are without Num Lock or with Shift.
std::optional<ExtendedKey> keypad_cursor_key(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_KP_7:
      return ExtendedKey::home;
    case SDL_SCANCODE_KP_8:
      return ExtendedKey::up;
    case SDL_SCANCODE_KP_9:
      return ExtendedKey::page_up;
    case SDL_SCANCODE_KP_4:
      return ExtendedKey::left;
    case SDL_SCANCODE_KP_6:
      return ExtendedKey::right;
    case SDL_SCANCODE_KP_1:
      return ExtendedKey::end;
    case SDL_SCANCODE_KP_2:
      return ExtendedKey::down;
    case SDL_SCANCODE_KP_3:
      return ExtendedKey::page_down;
    case SDL_SCANCODE_KP_0:
      return ExtendedKey::insert;
    case SDL_SCANCODE_KP_PERIOD:
      return ExtendedKey::del;
    default:
      return std::nullopt;
  }
}

bool is_keypad_digit_key(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0) || code == SDL_SCANCODE_KP_PERIOD;
}

// The four keys that type a control code whatever the layout.
std::optional<char32_t> control_key_character(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return enter;
    case SDL_SCANCODE_TAB:
      return tab;
    case SDL_SCANCODE_BACKSPACE:
      return backspace;
    case SDL_SCANCODE_ESCAPE:
      return escape;
    default:
      return std::nullopt;
  }
}

// The unshifted character of a key at its place on the US layout, which is where the PC's scan
// codes come from.
std::optional<char32_t> us_character_at(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return U'a' + static_cast<char32_t>(code - SDL_SCANCODE_A);
  }
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return U'1' + static_cast<char32_t>(code - SDL_SCANCODE_1);
  }
  switch (code) {
    case SDL_SCANCODE_0:
      return U'0';
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
      return U'-';
    case SDL_SCANCODE_EQUALS:
      return U'=';
    case SDL_SCANCODE_KP_PLUS:
      return U'+';
    case SDL_SCANCODE_KP_MULTIPLY:
      return U'*';
    case SDL_SCANCODE_LEFTBRACKET:
      return U'[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return U']';
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSBACKSLASH:
      return U'\\';
    case SDL_SCANCODE_SEMICOLON:
      return U';';
    case SDL_SCANCODE_APOSTROPHE:
      return U'\'';
    case SDL_SCANCODE_GRAVE:
      return U'`';
    case SDL_SCANCODE_COMMA:
      return U',';
    case SDL_SCANCODE_PERIOD:
      return U'.';
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_KP_DIVIDE:
      return U'/';
    case SDL_SCANCODE_SPACE:
      return U' ';
    default:
      return std::nullopt;
  }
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

bool is_full_screen_toggle(const SDL_Keysym& key) {
  return (key.mod & KMOD_ALT) != 0 && (key.mod & KMOD_CTRL) == 0 &&
         (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

std::optional<std::uint8_t> code_page_code(std::optional<char32_t> character) {
  return character ? cp437::from_unicode(*character) : std::nullopt;
}

class Translation {
 public:
  explicit Translation(std::vector<WindowInput>& inputs) : inputs_(inputs) {}

  // The key-down, and whether it takes the text that follows it.
  void key_went_down(const SDL_Keysym& key, const SDL_Event* text_after) {
    const std::string_view text =
        text_after != nullptr ? std::string_view(text_after->text.text) : std::string_view();
    if (is_full_screen_toggle(key)) {
      inputs_.push_back(WindowInput{WindowInput::Kind::toggle_full_screen, {}});
      return;
    }
    if (is_break_key(key)) {
      push(KeyDown::ctrl_break());
      return;
    }
    const Modifiers modifiers = modifiers_of(key);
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
      // KP_1 to KP_9, KP_0 and KP_PERIOD follow each other in SDL's numbering.
      constexpr std::string_view keypad_characters = "1234567890.";
      const char digit =
          keypad_characters[static_cast<std::size_t>(key.scancode - SDL_SCANCODE_KP_1)];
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

  // A key that types text (one event for each of its characters that code page 437 has), or a
  // key-down without an event: a modifier, a lock key, a dead key.
  void typed(std::string_view text, SDL_Scancode code, Modifiers modifiers) {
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
      push(KeyDown::modifier_only());
    }
  }

  static KeyDown key_down_of(std::optional<KeyEvent> event) {
    return event ? KeyDown::of(*event) : KeyDown::modifier_only();
  }

  std::vector<WindowInput>& inputs_;
};

}  // namespace

void translate_key_events(std::span<const SDL_Event> events, std::vector<WindowInput>& inputs) {
  Translation translation(inputs);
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

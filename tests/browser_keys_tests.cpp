// The browser's key-downs as the PC's: KeyboardEvent.code and .key with the modifiers, through
// the shared PC key table, as the window takes SDL's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/browser/browser_keys.hpp"

namespace zorvane::browser {
namespace {

using namespace key_flags;

struct KeyCase {
  std::string code;
  std::string key;
  std::uint8_t flags;
  KeyDown expected;
};

KeyDown character(std::uint8_t code, std::uint8_t scan = 0) { return KeyDown::of({code, scan}); }
KeyDown extended(std::uint8_t scan) { return KeyDown::of({0, scan}); }

TEST(BrowserKeys, EachKeyDownIsThePcKeyDownOfItsPlaceAndText) {
  const std::vector<KeyCase> cases = {
      // Typing keys: the layout's character as its code page 437 code.
      {"KeyA", "a", 0, character('a')},
      {"KeyA", "A", shift, character('A')},
      {"KeyQ", "a", 0, character('a')},  // AZERTY: the text decides
      {"Digit1", "!", shift, character('!')},
      {"Space", " ", 0, character(' ')},
      {"Semicolon", "\xc3\xa9", 0, character(0x82)},  // é on a French layout
      {"KeyQ", "@", alt_graph, character('@')},       // AltGr types its character
      {"BracketLeft", "Dead", 0, KeyDown::modifier_only()},
      // A character that code page 437 lacks: the place's key, as the US layout types it with
      // the modifiers held (AltGr, which is none of them, apart).
      {"KeyE", "\xe2\x82\xac", alt_graph | ctrl | alt, character('e')},  // AltGr+E, the euro
      {"KeyE", "\xe2\x82\xac", alt_graph, character('e')},
      {"Digit2", "\xc4\x9b", 0, character('2')},                // Czech ě
      {"Semicolon", "\xc5\xaf", 0, character(';')},             // Czech ů
      {"KeyE", "\xc4\x99", alt_graph, character('e')},          // Polish ę
      {"KeyE", "\xc4\x98", alt_graph | shift, character('E')},  // Polish Ę
      {"KeyM", "\xd1\x8c", 0, character('m')},                  // Russian ь
      {"KeyM", "\xd0\xac", shift, character('M')},              // Russian Ь
      {"Digit1", "\xce\x86", shift, character('!')},            // Greek Ά
      {"Slash", "\xd8\x9f", shift, character('?')},             // Arabic question mark
      {"Digit3", "\xc5\xa1", alt, extended(122)},               // Alt+š
      {"Digit2", "\xc4\x9b", ctrl, extended(3)},                // Ctrl+ě
      {"Digit2", "Unidentified", 0, character('2')},
      {"Numpad1", "\xd9\xa1", num_lock, character('1')},  // an Arabic-Indic digit
      // The keys of fixed meaning.
      {"Enter", "Enter", 0, character(13)},
      {"NumpadEnter", "Enter", 0, character(13)},
      {"Escape", "Escape", 0, character(27)},
      {"Backspace", "Backspace", 0, character(8)},
      {"Tab", "Tab", 0, character(9)},
      {"Tab", "Tab", shift, extended(15)},
      {"F1", "F1", 0, extended(59)},
      {"F1", "F1", shift, extended(84)},
      {"F12", "F12", ctrl, extended(138)},
      {"F10", "F10", alt, extended(113)},
      {"ArrowUp", "ArrowUp", 0, extended(72)},
      {"Delete", "Delete", ctrl, extended(147)},
      // The keypad: digits with Num Lock, the cursor block without it.
      {"Numpad7", "7", num_lock, character('7')},
      {"Numpad7", "Home", 0, extended(71)},
      {"Numpad5", "Clear", 0, KeyDown::modifier_only()},
      {"NumpadDecimal", ",", num_lock, character(',')},  // a German keypad's comma
      {"Numpad8", "8", num_lock | alt, KeyDown::modifier_only()},
      // Ctrl by the layout's letter, Alt by the key's place.
      {"KeyA", "a", ctrl, character(1)},
      {"KeyQ", "a", ctrl, character(1)},
      {"KeyX", "x", alt, extended(45)},
      {"Digit1", "1", ctrl, KeyDown::modifier_only()},
      {"Enter", "Enter", ctrl, character(10)},
      // Bare modifiers and lock keys are key-downs without an event.
      {"ShiftLeft", "Shift", shift, KeyDown::modifier_only()},
      {"ControlRight", "Control", ctrl, KeyDown::modifier_only()},
      {"AltLeft", "Alt", alt, KeyDown::modifier_only()},
      {"MetaLeft", "Meta", meta, KeyDown::modifier_only()},
      {"CapsLock", "CapsLock", 0, KeyDown::modifier_only()},
      {"NumLock", "NumLock", num_lock, KeyDown::modifier_only()},
      {"KeyA", "a", repeat, character('a')},  // auto-repeat is a key-down too
      // Ctrl+Break, in the browsers' two spellings, and Ctrl+Scroll Lock.
      {"Pause", "Cancel", ctrl, KeyDown::ctrl_break()},
      {"Pause", "Pause", ctrl, KeyDown::ctrl_break()},
      {"ScrollLock", "ScrollLock", ctrl, KeyDown::ctrl_break()},
      {"Pause", "Pause", 0, KeyDown::modifier_only()},
      // Text that is no one character is no event: a name the browser does not know.
      {"", "Unidentified", 0, KeyDown::modifier_only()},
      {"KeyA", "ab", 0, KeyDown::modifier_only()},
      {"KeyA", "\xc3", 0, KeyDown::modifier_only()},
  };
  for (const KeyCase& each : cases) {
    EXPECT_EQ(pc_key_down(BrowserKey{each.code, each.key, each.flags}), each.expected)
        << each.code << " '" << each.key << "' flags " << int{each.flags};
  }
}

}  // namespace
}  // namespace zorvane::browser

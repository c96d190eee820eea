#include "pc_keys.hpp"

#include <array>
#include <string_view>

namespace zorvane {

namespace {

struct ExtendedCodes {
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

// In ExtendedKey order. Shift leaves the cursor keys as they are.
constexpr std::array<ExtendedCodes, 22> extended_codes = {{
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {71, 71, 119, 151},    // Home
    {72, 72, 141, 152},    // Up
    {73, 73, 132, 153},    // Page Up
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {79, 79, 117, 159},    // End
    {80, 80, 145, 160},    // Down
    {81, 81, 118, 161},    // Page Down
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
}};

// The scan codes of the letter keys, a to z.
constexpr std::array<std::uint8_t, 26> letter_scan_codes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// Unshifted and shifted characters of the US layout's other keys, with their Alt scan codes.
struct PunctuationKey {
  char plain;
  char shifted;
  std::uint8_t alt_scan;
};
// Each character stands in one row only, so the searches below can stop at their first match.
constexpr std::array<PunctuationKey, 21> punctuation_keys = {{
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},
    {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},  {'.', '>', 52},
    {'/', '?', 53},
}};

using namespace control_character;

// The scan code stays 0, so keys with the same character code cannot be told apart: Ctrl+H and
// Backspace both make {8, 0}.
constexpr KeyEvent character_event(std::uint8_t code) { return KeyEvent{code, 0}; }
constexpr KeyEvent extended_event(std::uint8_t scan_code) { return KeyEvent{0, scan_code}; }

// ASCII letters only, which keeps the index into letter_scan_codes within 0 to 25.
bool is_letter(char32_t character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

char32_t lower(char32_t character) {
  return character >= 'A' && character <= 'Z' ? character + ('a' - 'A') : character;
}

// These keys are handled before the table lookup because alt_scan_code knows neither control
// characters nor the space.
std::optional<KeyEvent> alt_event(char32_t base) {
  switch (base) {
    case backspace:
      return extended_event(14);
    case tab:
      return extended_event(165);
    case enter:
      return extended_event(28);
    case escape:
      return extended_event(1);
    case ' ':
      return character_event(' ');
    default:
      break;
  }
  const std::optional<std::uint8_t> scan = alt_scan_code(base);
  if (!scan) {
    return std::nullopt;
  }
  return extended_event(*scan);
}

// Ctrl makes the control codes of the VT100 and PC keyboards.
std::optional<KeyEvent> ctrl_event(char32_t base) {
  if (is_letter(base)) {
    // Either case gives the letter's place in the alphabet: for C, 99 - 97 + 1 = 3.
    return character_event(static_cast<std::uint8_t>(lower(base) - 'a' + 1));
  }
  switch (base) {
    case backspace:
      return character_event(127);
    case tab:
      return extended_event(148);
    case enter:
      return character_event(10);
    case escape:
    case '[':
      return character_event(27);
    case '\\':
      return character_event(28);
    case ']':
      return character_event(29);
    case '6':
      return character_event(30);
    case '-':
      return character_event(31);
    // Scan code 3 with character 0 keeps these apart from Ctrl+C, which is character 3 with scan
    // code 0.
    case '2':
    case ' ':
      return extended_event(3);
    default:
      return std::nullopt;
  }
}

// The four control keys ignore `typed`; any other key without it makes no event, as there is no
// falling back to `base`. Only Tab looks at Shift here, since for the rest `typed` already
// reflects it.
std::optional<KeyEvent> plain_event(char32_t base, std::optional<std::uint8_t> typed,
                                    Modifiers modifiers) {
  switch (base) {
    case backspace:
      return character_event(8);
    case tab:
      return modifiers.has(Modifier::shift) ? extended_event(15) : character_event(9);
    case enter:
      return character_event(13);
    case escape:
      return character_event(27);
    default:
      break;
  }
  if (!typed) {
    return std::nullopt;
  }
  return character_event(*typed);
}

}  // namespace

KeyEvent extended_key_event(ExtendedKey key, Modifiers modifiers) {
  // The enum value is the row number, so both lists must keep the same order: up is 13, the row
  // that begins with 72.
  const ExtendedCodes& codes = extended_codes[static_cast<std::size_t>(key)];
  if (modifiers.has(Modifier::alt)) {
    return extended_event(codes.alt);
  }
  if (modifiers.has(Modifier::ctrl)) {
    return extended_event(codes.ctrl);
  }
  // Shift counts only when neither Alt nor Ctrl is held: Ctrl+Shift+F1 has already returned 94,
  // not 84.
  return extended_event(modifiers.has(Modifier::shift) ? codes.shift : codes.plain);
}

ExtendedKey function_key(int number) {
  // Relies on f1 to f12 being consecutive: 12 gives 0 + 12 - 1 = 11, which is f12. The range is
  // not checked.
  return static_cast<ExtendedKey>(static_cast<int>(ExtendedKey::f1) + number - 1);
}

std::optional<KeyEvent> typing_key_event(char32_t base, std::optional<std::uint8_t> typed,
                                         Modifiers modifiers) {
  if (modifiers.has(Modifier::alt)) {
    return alt_event(base);
  }
  if (modifiers.has(Modifier::ctrl)) {
    return ctrl_event(base);
  }
  return plain_event(base, typed, modifiers);
}

std::optional<KeyEvent> us_layout_key_event(char32_t base, Modifiers modifiers) {
  const char32_t typed = modifiers.has(Modifier::shift) ? us_shifted(base) : base;
  return typing_key_event(base, static_cast<std::uint8_t>(typed), modifiers);
}

std::optional<std::uint8_t> alt_scan_code(char32_t character) {
  if (is_letter(character)) {
    return letter_scan_codes[static_cast<std::size_t>(lower(character) - 'a')];
  }
  for (const PunctuationKey& key : punctuation_keys) {
    if (character == static_cast<char32_t>(key.plain) ||
        character == static_cast<char32_t>(key.shifted)) {
      return key.alt_scan;
    }
  }
  return std::nullopt;
}

// Only unshifted characters are looked up, so one that is already shifted, or has no row, comes
// back unchanged: '1' gives '!', and '!' stays '!'.
char32_t us_shifted(char32_t base) {
  if (base >= 'a' && base <= 'z') {
    return base - ('a' - 'A');
  }
  for (const PunctuationKey& key : punctuation_keys) {
    if (base == static_cast<char32_t>(key.plain)) {
      return static_cast<char32_t>(key.shifted);
    }
  }
  return base;
}

}  // namespace zorvane

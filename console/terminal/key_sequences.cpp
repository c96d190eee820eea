#include "key_sequences.hpp"

#include <algorithm>

#include "../pc_keys.hpp"
#include "glyph_bytes.hpp"
#include "key_tables.hpp"

namespace zorvane::terminal {

namespace {

using namespace control_character;
constexpr char32_t delete_character = 127;
constexpr int largest_parameter = 9'999'999;

// xterm's and kitty's modifier parameter: 1 + a bit field. Bit 8 is xterm's Meta or kitty's
// Super, neither of which the PC has; kitty's Meta (32) counts as Alt.
constexpr int shift_bit = 1;
constexpr int alt_bit = 2;
constexpr int ctrl_bit = 4;
constexpr int meta_bit = 32;
constexpr int caps_lock_bit = 64;

// kitty's event types.
constexpr int release_event = 3;

// An extra ESC before a sequence is Alt.
Modifiers alt_of(EscapePrefix prefix) {
  return prefix == EscapePrefix::extra_escape ? Modifier::alt : Modifiers{};
}

Modifiers modifiers_of(int parameter, EscapePrefix prefix) {
  const int bits = std::max(parameter, 1) - 1;
  Modifiers modifiers = alt_of(prefix);
  if ((bits & shift_bit) != 0) {
    modifiers |= Modifier::shift;
  }
  if ((bits & (alt_bit | meta_bit)) != 0) {
    modifiers |= Modifier::alt;
  }
  if ((bits & ctrl_bit) != 0) {
    modifiers |= Modifier::ctrl;
  }
  return modifiers;
}

DecodedInput key_of(ExtendedKey key, Modifiers modifiers) {
  return DecodedInput::key(extended_key_event(key, modifiers));
}

DecodedInput no_event() { return DecodedInput::key(KeyDown::modifier_only()); }

// The keys of CSI number ~ (VT220), and rxvt's $ ^ @ forms of them.
std::optional<ExtendedKey> vt220_key(int number) {
  const auto found =
      std::find_if(vt220_keys.begin(), vt220_keys.end(),
                   [number](const NumberedKey& row) { return row.number == number; });
  return found != vt220_keys.end() ? std::optional(found->key) : std::nullopt;
}

// F13 to F20 (CSI 25 ~ to CSI 34 ~) are what Shift gives with function keys: with F1 to F8 on
// the Linux console and VT220-style keyboards, with F3 to F10 on rxvt.
std::optional<int> shifted_function_number(int number, KeyDialect dialect) {
  constexpr std::array<int, 8> f13_to_f20 = {25, 26, 28, 29, 31, 32, 33, 34};
  const auto found = std::find(f13_to_f20.begin(), f13_to_f20.end(), number);
  if (found == f13_to_f20.end()) {
    return std::nullopt;
  }
  const int index = static_cast<int>(found - f13_to_f20.begin());
  return dialect == KeyDialect::rxvt ? index + 3 : index + 1;
}

std::optional<DecodedInput> numbered_key(int number, Modifiers modifiers, KeyDialect dialect) {
  if (const std::optional<int> shifted = shifted_function_number(number, dialect)) {
    return key_of(function_key(*shifted), modifiers | Modifier::shift);
  }
  if (const std::optional<ExtendedKey> key = vt220_key(number)) {
    return key_of(*key, modifiers);
  }
  constexpr int kitty_keypad_begin = 57427;
  if (number == kitty_keypad_begin) {
    return no_event();
  }
  return std::nullopt;
}

// How a lettered key came: the Linux console's Pause is CSI P with nothing between.
enum class LetterForm : std::uint8_t { bare_csi, other };

// CSI 1 ; modifiers letter (xterm, VTE, kitty), CSI letter without modifiers, SS3 letter.
std::optional<DecodedInput> lettered_key(char final_byte, Modifiers modifiers, KeyDialect dialect,
                                         LetterForm form) {
  // The Linux console's Pause key: a key-down with no event, as on the PC.
  if (final_byte == 'P' && dialect == KeyDialect::linux_console && form == LetterForm::bare_csi) {
    return no_event();
  }
  const auto found =
      std::find_if(lettered_keys.begin(), lettered_keys.end(),
                   [final_byte](const LetteredKey& row) { return row.letter == final_byte; });
  if (found == lettered_keys.end()) {
    return std::nullopt;
  }
  switch (found->meaning) {
    case LetterMeaning::extended_key:
      return key_of(*found->key, modifiers);
    case LetterMeaning::no_event:
      return no_event();
    case LetterMeaning::back_tab:
      return DecodedInput::key(typing_key_event(tab, std::nullopt, modifiers | Modifier::shift));
  }
  return std::nullopt;
}

// kitty reports Caps Lock with the modifiers; it turns the case of a letter worked out here.
enum class CapsLock : std::uint8_t { off, on };

// The character a key types, from the text the terminal reports, or else from the key and Shift
// on the US layout.
std::optional<std::uint8_t> typed_code(char32_t base, int shifted, int text, Modifiers modifiers,
                                       CapsLock caps_lock) {
  if (text > 0) {
    return typed_glyph_code(static_cast<char32_t>(text));
  }
  char32_t character = base;
  if (modifiers.has(Modifier::shift)) {
    character = shifted > 0 ? static_cast<char32_t>(shifted) : us_shifted(base);
  }
  if (caps_lock == CapsLock::on && character >= 'a' && character <= 'z') {
    character -= 'a' - 'A';
  } else if (caps_lock == CapsLock::on && character >= 'A' && character <= 'Z') {
    character += 'a' - 'A';
  }
  return typed_glyph_code(character);
}

std::optional<KeyEvent> keypad_character(char character, Modifiers modifiers) {
  if (!modifiers.only(Modifier::alt | Modifier::ctrl).empty()) {
    return std::nullopt;
  }
  return KeyEvent{static_cast<std::uint8_t>(character), 0};
}

// The keys that kitty numbers in the Unicode private use area.
DecodedInput kitty_functional_key(int code, Modifiers modifiers) {
  constexpr int scroll_lock = 57359;
  constexpr int pause = 57362;
  constexpr int keypad_0 = 57399;
  constexpr int keypad_9 = 57408;
  constexpr std::string_view keypad_symbols = "./*-+\r=,";  // 57409 to 57416
  constexpr int keypad_decimal = 57409;
  constexpr int keypad_enter = 57414;
  constexpr int keypad_left = 57417;
  constexpr std::array<ExtendedKey, 10> keypad_cursor_keys = {
      ExtendedKey::left,    ExtendedKey::right,     ExtendedKey::up,   ExtendedKey::down,
      ExtendedKey::page_up, ExtendedKey::page_down, ExtendedKey::home, ExtendedKey::end,
      ExtendedKey::insert,  ExtendedKey::del,
  };
  // Ctrl+Pause is Break; on keyboards without Pause, Ctrl+Scroll Lock is.
  if ((code == pause || code == scroll_lock) && modifiers.has(Modifier::ctrl)) {
    return DecodedInput::key(KeyDown::ctrl_break());
  }
  if (code >= keypad_0 && code <= keypad_9) {
    return DecodedInput::key(keypad_character(static_cast<char>('0' + code - keypad_0), modifiers));
  }
  if (code == keypad_enter) {
    return DecodedInput::key(typing_key_event(enter, std::nullopt, modifiers));
  }
  if (code >= keypad_decimal && code < keypad_decimal + static_cast<int>(keypad_symbols.size())) {
    const char symbol = keypad_symbols[static_cast<std::size_t>(code - keypad_decimal)];
    return DecodedInput::key(keypad_character(symbol, modifiers));
  }
  if (code >= keypad_left && code < keypad_left + static_cast<int>(keypad_cursor_keys.size())) {
    return key_of(keypad_cursor_keys[static_cast<std::size_t>(code - keypad_left)], modifiers);
  }
  // Lock keys, Print Screen, Pause, Menu, F13 and up, media keys and the modifiers themselves:
  // keys that go down without an event.
  return no_event();
}

// CSI key ; modifiers ; text u (kitty, and the CSI u of fixterms, tmux and xterm's
// formatOtherKeys), CSI 27 ; modifiers ; key ~ (xterm's modifyOtherKeys).
std::optional<DecodedInput> unicode_key(int code, int shifted, int modifier_parameter, int event,
                                        int text, EscapePrefix prefix) {
  if (event == release_event) {
    return std::nullopt;
  }
  const Modifiers modifiers = modifiers_of(modifier_parameter, prefix);
  constexpr int first_private_use = 57344;
  constexpr int last_private_use = 63743;
  if (code >= first_private_use && code <= last_private_use) {
    return kitty_functional_key(code, modifiers);
  }
  if (code == static_cast<int>(delete_character)) {
    return DecodedInput::key(typing_key_event(backspace, std::nullopt, modifiers));
  }
  if (code == 0 && text > 0) {
    return DecodedInput::key(typing_key_event(
        static_cast<char32_t>(text), typed_glyph_code(static_cast<char32_t>(text)), modifiers));
  }
  if (code <= 0 || code > 0x10FFFF) {
    return std::nullopt;
  }
  const auto base = static_cast<char32_t>(code);
  if (base < ' ' && base != backspace && base != tab && base != enter && base != escape) {
    return no_event();
  }
  const CapsLock caps_lock =
      ((std::max(modifier_parameter, 1) - 1) & caps_lock_bit) != 0 ? CapsLock::on : CapsLock::off;
  return DecodedInput::key(
      typing_key_event(base, typed_code(base, shifted, text, modifiers, caps_lock), modifiers));
}

std::optional<DecodedInput> reply(const SequenceParameters& parameters, char final_byte) {
  if (final_byte == 'u') {
    return DecodedInput{
        DecodedInput::Kind::keyboard_flags_reply, {}, std::max(parameters.value(0), 0)};
  }
  if (final_byte == 'c') {
    return DecodedInput{DecodedInput::Kind::device_attributes_reply, {}, 0};
  }
  return std::nullopt;
}

// CSI number ; modifiers ~: the numbered keys, and xterm's modifyOtherKeys (CSI 27 ; modifiers ;
// character ~).
std::optional<DecodedInput> tilde_key(const SequenceParameters& parameters, KeyDialect dialect,
                                      EscapePrefix prefix) {
  const int first = parameters.value(0);
  if (first == 27 && parameters.field_count() >= 3) {
    return unicode_key(parameters.value(2), SequenceParameters::absent, parameters.value(1, 0, 1),
                       1, SequenceParameters::absent, prefix);
  }
  if (parameters.value(1, 1, 1) == release_event) {
    return std::nullopt;
  }
  return numbered_key(first, modifiers_of(parameters.value(1, 0, 1), prefix), dialect);
}

// rxvt's modified cursor and function keys: CSI number $ (Shift), ^ (Ctrl), @ (Ctrl+Shift).
std::optional<DecodedInput> rxvt_numbered_key(int number, char final_byte, EscapePrefix prefix) {
  Modifiers modifiers = alt_of(prefix);
  if (final_byte != '^') {
    modifiers |= Modifier::shift;
  }
  if (final_byte != '$') {
    modifiers |= Modifier::ctrl;
  }
  if (const std::optional<int> shifted = shifted_function_number(number, KeyDialect::rxvt)) {
    return key_of(function_key(*shifted), modifiers | Modifier::shift);
  }
  if (const std::optional<ExtendedKey> key = vt220_key(number)) {
    return key_of(*key, modifiers);
  }
  return std::nullopt;
}

// SS3 with the keypad in application mode: Enter, = and ESC O j to ESC O y.
std::optional<DecodedInput> application_keypad_key(char final_byte, Modifiers modifiers) {
  if (final_byte == 'M') {
    return DecodedInput::key(typing_key_event(enter, std::nullopt, modifiers));
  }
  if (final_byte == 'X') {
    return DecodedInput::key(keypad_character('=', modifiers));
  }
  constexpr std::string_view keypad = "*+,-./0123456789";
  if (final_byte >= 'j' && final_byte <= 'y') {
    return DecodedInput::key(
        keypad_character(keypad[static_cast<std::size_t>(final_byte - 'j')], modifiers));
  }
  return std::nullopt;
}

}  // namespace

SequenceParameters::SequenceParameters(std::string_view bytes) {
  for (auto& field : values_) {
    field.fill(absent);
  }
  if (!bytes.empty() && bytes.front() >= '<' && bytes.front() <= '?') {
    marker_ = bytes.front();
    bytes.remove_prefix(1);
  }
  if (bytes.empty()) {
    return;
  }
  std::size_t field = 0;
  std::size_t subfield = 0;
  field_count_ = 1;
  for (const char byte : bytes) {
    if (byte == ';') {
      field = std::min(field + 1, max_fields);
      subfield = 0;
      field_count_ = std::min(field + 1, max_fields);
    } else if (byte == ':') {
      ++subfield;
    } else if (byte >= '0' && byte <= '9' && field < max_fields && subfield < max_subfields) {
      int& value = values_[field][subfield];
      value = std::min(std::max(value, 0) * 10 + (byte - '0'), largest_parameter);
    }
  }
}

int SequenceParameters::value(std::size_t field, std::size_t subfield, int when_absent) const {
  if (field >= max_fields || subfield >= max_subfields || values_[field][subfield] == absent) {
    return when_absent;
  }
  return values_[field][subfield];
}

std::optional<DecodedInput> decode_control_sequence(std::string_view parameter_bytes,
                                                    char final_byte, KeyDialect dialect,
                                                    EscapePrefix prefix) {
  const SequenceParameters parameters(parameter_bytes);
  if (parameters.marker() == '?') {
    return reply(parameters, final_byte);
  }
  if (parameters.marker() != 0) {
    return std::nullopt;
  }
  const int first = parameters.value(0);
  switch (final_byte) {
    case 'u':
      return unicode_key(first, parameters.value(0, 1), parameters.value(1, 0, 1),
                         parameters.value(1, 1, 1), parameters.value(2), prefix);
    case '~':
      return tilde_key(parameters, dialect, prefix);
    case '$':
    case '^':
    case '@':
      if (first == SequenceParameters::absent || parameters.field_count() != 1) {
        return std::nullopt;
      }
      return rxvt_numbered_key(first, final_byte, prefix);
    case 'a':  // rxvt's Shift with the arrows
    case 'b':
    case 'c':
    case 'd':
      if (parameters.field_count() != 0) {
        return std::nullopt;
      }
      return lettered_key(static_cast<char>(final_byte - 'a' + 'A'),
                          alt_of(prefix) | Modifier::shift, dialect, LetterForm::bare_csi);
    default:
      if (parameters.value(1, 1, 1) == release_event) {
        return std::nullopt;
      }
      return lettered_key(final_byte, modifiers_of(parameters.value(1, 0, 1), prefix), dialect,
                          parameters.field_count() == 0 ? LetterForm::bare_csi : LetterForm::other);
  }
}

std::optional<DecodedInput> decode_single_shift(std::string_view parameter_bytes, char final_byte,
                                                EscapePrefix prefix) {
  const SequenceParameters parameters(parameter_bytes);
  if (parameters.marker() != 0) {
    return std::nullopt;
  }
  // Old xterms and konsole put the modifier straight after SS3 (ESC O 2 P for Shift+F1).
  const int modifier_parameter =
      parameters.field_count() >= 2 ? parameters.value(1, 0, 1) : parameters.value(0, 0, 1);
  const Modifiers modifiers = modifiers_of(modifier_parameter, prefix);
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
    case 'E':
      return lettered_key(final_byte, modifiers, KeyDialect::xterm, LetterForm::other);
    case 'a':  // rxvt's Ctrl with the arrows
    case 'b':
    case 'c':
    case 'd':
      return lettered_key(static_cast<char>(final_byte - 'a' + 'A'),
                          alt_of(prefix) | Modifier::ctrl, KeyDialect::xterm, LetterForm::other);
    default:
      return application_keypad_key(final_byte, modifiers);
  }
}

std::optional<DecodedInput> decode_linux_function_key(char letter) {
  if (letter < 'A' || letter > 'E') {
    return std::nullopt;
  }
  return key_of(function_key(letter - 'A' + 1), Modifiers{});
}

std::optional<DecodedInput> decode_alt_byte(std::uint8_t byte) {
  const Modifiers alt = Modifier::alt;
  if (byte == delete_character || byte == backspace) {
    return DecodedInput::key(typing_key_event(backspace, std::nullopt, alt));
  }
  if (byte == tab || byte == enter) {
    return DecodedInput::key(typing_key_event(byte, std::nullopt, alt));
  }
  if (byte >= 1 && byte <= 26) {
    return DecodedInput::key(
        typing_key_event(static_cast<char32_t>('a' + byte - 1), std::nullopt, alt));
  }
  if (byte >= ' ' && byte < delete_character) {
    const std::optional<KeyEvent> event = typing_key_event(byte, std::nullopt, alt);
    if (!event) {
      return std::nullopt;
    }
    return DecodedInput::key(event);
  }
  return std::nullopt;
}

DecodedInput decode_plain_byte(std::uint8_t byte) {
  switch (byte) {
    case 0:  // Ctrl+Space and Ctrl+@ send NUL; the PC's Ctrl+2 gives 0 with scan code 3
      return DecodedInput::key(KeyEvent{0, 3});
    case delete_character:
    case backspace:
      return DecodedInput::key(KeyEvent{8, 0});
    default:
      return DecodedInput::key(KeyEvent{byte, 0});
  }
}

DecodedInput decode_typed_character(char32_t character) {
  const std::optional<std::uint8_t> code = typed_glyph_code(character);
  if (!code) {
    return no_event();
  }
  return DecodedInput::key(KeyEvent{*code, 0});
}

}  // namespace zorvane::terminal

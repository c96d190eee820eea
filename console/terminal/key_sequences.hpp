#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "../keys.hpp"
#include "terminal_profile.hpp"

// What the terminal's escape sequences mean: the key tables of xterm, VT220, rxvt, the Linux
// console and the kitty keyboard protocol, and the terminal's answers to the program's queries.
namespace zorvane::terminal {

struct DecodedInput {
  enum class Kind : std::uint8_t {
    key_down,
    keyboard_flags_reply,     // CSI ? flags u: the terminal speaks the kitty keyboard protocol
    device_attributes_reply,  // CSI ? ... c: the answer to DA1
  };
  Kind kind = Kind::key_down;
  KeyDown key_down;
  int flags = 0;

  static constexpr DecodedInput key(KeyDown key_down) {
    return DecodedInput{Kind::key_down, key_down, 0};
  }
  static constexpr DecodedInput key(std::optional<KeyEvent> event) {
    return key(event ? KeyDown::of(*event) : KeyDown::modifier_only());
  }
  friend constexpr bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

// The parameters of a control sequence (ECMA-48 CSI or SS3), split into fields at ';' and into
// sub-fields at ':'.
class SequenceParameters {
 public:
  static constexpr int absent = -1;
  static constexpr std::size_t max_fields = 8;
  static constexpr std::size_t max_subfields = 4;

  // From the parameter bytes after the introducer; a leading '<', '=', '>' or '?' is the
  // private marker.
  explicit SequenceParameters(std::string_view bytes);

  [[nodiscard]] char marker() const { return marker_; }
  [[nodiscard]] std::size_t field_count() const { return field_count_; }
  [[nodiscard]] int value(std::size_t field, std::size_t subfield = 0,
                          int when_absent = absent) const;

 private:
  char marker_ = 0;
  std::size_t field_count_ = 0;
  std::array<std::array<int, max_subfields>, max_fields> values_{};
};

// Whether a key sequence came after an extra ESC: rxvt's way of adding Alt to its cursor keys.
enum class EscapePrefix : std::uint8_t { none, extra_escape };

// CSI parameters final: a key, a reply, or nothing (the sequence is dropped). A key sequence
// that came after an extra ESC (rxvt's Alt with cursor keys) has Alt added.
std::optional<DecodedInput> decode_control_sequence(std::string_view parameters, char final_byte,
                                                    KeyDialect dialect, EscapePrefix prefix);

// SS3 parameters final (ESC O ...): VT100 application keys.
std::optional<DecodedInput> decode_single_shift(std::string_view parameters, char final_byte,
                                                EscapePrefix prefix);

// ESC [ [ letter: the Linux console's F1 to F5.
std::optional<DecodedInput> decode_linux_function_key(char letter);

// ESC followed by one byte: the key typed with Alt (the terminal's meta-sends-escape).
std::optional<DecodedInput> decode_alt_byte(std::uint8_t byte);

// One byte on its own (below 128).
DecodedInput decode_plain_byte(std::uint8_t byte);

// A character that came as UTF-8.
DecodedInput decode_typed_character(char32_t character);

}  // namespace zorvane::terminal

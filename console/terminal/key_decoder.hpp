#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "../utf8.hpp"
#include "key_sequences.hpp"
#include "terminal_profile.hpp"

// Turns the bytes a terminal sends into key-downs and replies. The decoder knows nothing of
// time: the key source tells it when no more bytes came within the Escape timeout.
namespace zorvane::terminal {

using DecodedInputs = std::vector<DecodedInput>;

class KeyDecoder {
 public:
  // The longest sequence kept; a longer one is dropped whole when it ends.
  static constexpr std::size_t longest_sequence = 64;

  explicit KeyDecoder(KeyDialect dialect) : dialect_(dialect) {}

  void feed(std::string_view bytes, DecodedInputs& out);
  void feed(std::uint8_t byte, DecodedInputs& out);

  // Some bytes wait for the rest of their sequence.
  [[nodiscard]] bool has_partial() const {
    return state_ != State::ground || line_mark_ != LineMark::none;
  }

  // Nothing more came in time: a lone ESC is the Escape key (two, two Escape keys); anything
  // else half received is dropped.
  void time_out(DecodedInputs& out);

 private:
  enum class State : std::uint8_t {
    ground,
    escape,                 // ESC
    escape_escape,          // ESC ESC: Escape, or Alt with an rxvt cursor key
    control_sequence,       // ESC [
    single_shift,           // ESC O
    linux_function_key,     // ESC [ [
    utf8,                   // the lead byte of a multi-byte character
    control_string,         // ESC ] (OSC), ESC P (DCS), ESC _, ESC ^ or ESC X, up to BEL or ST
    control_string_escape,  // an ESC inside it: ST (ESC \) or the start of what follows
  };

  // A character outside ASCII is typed, or came after the ESC of Alt, which it has no PC key
  // with.
  enum class Utf8Use : std::uint8_t { typed, dropped };

  // The terminal line marks its input (PARMRK): 0xFF 0xFF is the byte 255, and 0xFF 0x00 0x00 a
  // BREAK, which is Ctrl+Break. The marks are taken off before the bytes are decoded.
  enum class LineMark : std::uint8_t {
    none,
    mark,       // 0xFF
    mark_zero,  // 0xFF 0x00
  };

  void feed_unmarked(std::uint8_t byte, DecodedInputs& out);
  void feed_ground(std::uint8_t byte, DecodedInputs& out);
  void feed_escape(std::uint8_t byte, DecodedInputs& out);
  void feed_escape_escape(std::uint8_t byte, DecodedInputs& out);
  void feed_sequence(std::uint8_t byte, DecodedInputs& out);
  void feed_linux_function_key(std::uint8_t byte, DecodedInputs& out);
  void feed_utf8(std::uint8_t byte, DecodedInputs& out);
  void feed_control_string(std::uint8_t byte, DecodedInputs& out);
  void feed_control_string_escape(std::uint8_t byte, DecodedInputs& out);
  void break_control_string(DecodedInputs& out);
  void start_utf8(std::uint8_t byte, Utf8Use use);
  void start_sequence(State state, EscapePrefix prefix);
  void finish_sequence(char final_byte, DecodedInputs& out);
  void abandon(std::uint8_t byte, DecodedInputs& out);

  static void emit(const std::optional<DecodedInput>& input, DecodedInputs& out);

  KeyDialect dialect_;
  LineMark line_mark_ = LineMark::none;
  State state_ = State::ground;
  EscapePrefix prefix_ = EscapePrefix::none;
  std::array<char, longest_sequence> parameters_{};
  std::size_t parameter_length_ = 0;
  bool too_long_ = false;
  Utf8Decoder utf8_;
  Utf8Use utf8_use_ = Utf8Use::typed;
  // The byte after the ESC that began a control string, and whether anything followed it: with
  // nothing after it, it was the Alt key of that byte.
  std::uint8_t string_introducer_ = 0;
  bool string_has_content_ = false;
};

}  // namespace zorvane::terminal

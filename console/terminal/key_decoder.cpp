#include "key_decoder.hpp"

namespace zorvane::terminal {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t bell_byte = 0x07;
constexpr std::uint8_t delete_byte = 0x7F;
constexpr std::uint8_t line_mark_byte = 0xFF;

constexpr bool is_parameter_byte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool is_intermediate_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
// OSC, DCS, APC, PM and SOS: strings that no key sends, ended by BEL or ST.
constexpr bool begins_control_string(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}
// A control character other than the string's own BEL and ESC, or DEL, is never part of a
// string a terminal sends: it is a key typed after a string that was never ended.
constexpr bool is_key_after_string(std::uint8_t byte) {
  return (byte < 0x20 && byte != bell_byte && byte != escape_byte) || byte == delete_byte;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, DecodedInputs& out) {
  for (const char byte : bytes) {
    feed(static_cast<std::uint8_t>(byte), out);
  }
}

void KeyDecoder::feed(std::uint8_t byte, DecodedInputs& out) {
  switch (line_mark_) {
    case LineMark::none:
      if (byte == line_mark_byte) {
        line_mark_ = LineMark::mark;
        return;
      }
      break;
    case LineMark::mark:
      if (byte == 0) {
        line_mark_ = LineMark::mark_zero;
        return;
      }
      // 0xFF 0xFF is the byte 255 itself. After a lone 0xFF, which the line never sends, the
      // 0xFF is dropped and the byte read as it comes.
      line_mark_ = LineMark::none;
      break;
    case LineMark::mark_zero:
      line_mark_ = LineMark::none;
      if (byte == 0) {
        out.push_back(DecodedInput::key(KeyDown::ctrl_break()));
      }
      // Any other byte came with a parity or framing error, which raw mode never reports: it is
      // dropped.
      return;
  }
  feed_unmarked(byte, out);
}

void KeyDecoder::feed_unmarked(std::uint8_t byte, DecodedInputs& out) {
  switch (state_) {
    case State::ground:
      feed_ground(byte, out);
      return;
    case State::escape:
      feed_escape(byte, out);
      return;
    case State::escape_escape:
      feed_escape_escape(byte, out);
      return;
    case State::control_sequence:
    case State::single_shift:
      feed_sequence(byte, out);
      return;
    case State::linux_function_key:
      feed_linux_function_key(byte, out);
      return;
    case State::utf8:
      feed_utf8(byte, out);
      return;
    case State::control_string:
      feed_control_string(byte, out);
      return;
    case State::control_string_escape:
      feed_control_string_escape(byte, out);
      return;
  }
}

void KeyDecoder::time_out(DecodedInputs& out) {
  line_mark_ = LineMark::none;
  if (state_ == State::control_string || state_ == State::control_string_escape) {
    const bool escape_after = state_ == State::control_string_escape;
    break_control_string(out);
    if (escape_after) {
      // An Escape typed after a string that was never ended.
      out.push_back(decode_plain_byte(escape_byte));
    }
  }
  if (state_ == State::escape || state_ == State::escape_escape) {
    const int escapes = state_ == State::escape ? 1 : 2;
    for (int count = 0; count < escapes; ++count) {
      out.push_back(decode_plain_byte(escape_byte));
    }
  }
  state_ = State::ground;
}

void KeyDecoder::feed_ground(std::uint8_t byte, DecodedInputs& out) {
  if (byte == escape_byte) {
    state_ = State::escape;
    return;
  }
  if (byte < 0x80) {
    out.push_back(decode_plain_byte(byte));
    return;
  }
  start_utf8(byte, Utf8Use::typed);
}

void KeyDecoder::feed_escape(std::uint8_t byte, DecodedInputs& out) {
  if (byte == '[') {
    start_sequence(State::control_sequence, EscapePrefix::none);
    return;
  }
  if (byte == 'O') {
    start_sequence(State::single_shift, EscapePrefix::none);
    return;
  }
  if (byte == escape_byte) {
    state_ = State::escape_escape;
    return;
  }
  if (begins_control_string(byte)) {
    state_ = State::control_string;
    string_introducer_ = byte;
    string_has_content_ = false;
    return;
  }
  state_ = State::ground;
  if (byte >= 0x80) {
    // Alt with a character outside ASCII has no PC key; its continuation bytes go too.
    start_utf8(byte, Utf8Use::dropped);
    return;
  }
  emit(decode_alt_byte(byte), out);
}

void KeyDecoder::feed_escape_escape(std::uint8_t byte, DecodedInputs& out) {
  if (byte == '[') {
    start_sequence(State::control_sequence, EscapePrefix::extra_escape);
    return;
  }
  if (byte == 'O') {
    start_sequence(State::single_shift, EscapePrefix::extra_escape);
    return;
  }
  out.push_back(decode_plain_byte(escape_byte));
  state_ = State::escape;
  feed_escape(byte, out);
}

void KeyDecoder::start_sequence(State state, EscapePrefix prefix) {
  state_ = state;
  prefix_ = prefix;
  parameter_length_ = 0;
  too_long_ = false;
}

void KeyDecoder::feed_sequence(std::uint8_t byte, DecodedInputs& out) {
  if (state_ == State::control_sequence && byte == '[' && parameter_length_ == 0) {
    state_ = State::linux_function_key;
    return;
  }
  const bool private_marker = parameter_length_ > 0 && parameters_[0] >= '<';
  // rxvt ends its Shift-modified keys with '$', which ECMA-48 counts as an intermediate byte.
  const bool rxvt_final = byte == '$' && state_ == State::control_sequence && !private_marker;
  if (is_final_byte(byte) || rxvt_final) {
    finish_sequence(static_cast<char>(byte), out);
    return;
  }
  if (is_parameter_byte(byte) || is_intermediate_byte(byte)) {
    if (parameter_length_ < parameters_.size()) {
      parameters_[parameter_length_++] = static_cast<char>(byte);
    } else {
      too_long_ = true;
    }
    return;
  }
  abandon(byte, out);
}

void KeyDecoder::finish_sequence(char final_byte, DecodedInputs& out) {
  const State state = state_;
  state_ = State::ground;
  if (too_long_) {
    return;
  }
  const std::string_view parameters(parameters_.data(), parameter_length_);
  // Intermediate bytes mark sequences that no key sends (DECRQM's answers, for one).
  for (const char byte : parameters) {
    if (is_intermediate_byte(static_cast<std::uint8_t>(byte))) {
      return;
    }
  }
  if (state == State::control_sequence) {
    emit(decode_control_sequence(parameters, final_byte, dialect_, prefix_), out);
  } else {
    emit(decode_single_shift(parameters, final_byte, prefix_), out);
  }
}

void KeyDecoder::feed_linux_function_key(std::uint8_t byte, DecodedInputs& out) {
  if (is_final_byte(byte)) {
    state_ = State::ground;
    emit(decode_linux_function_key(static_cast<char>(byte)), out);
    return;
  }
  abandon(byte, out);
}

// A byte that cannot continue the sequence: the sequence is dropped and the byte starts afresh.
void KeyDecoder::abandon(std::uint8_t byte, DecodedInputs& out) {
  state_ = State::ground;
  feed_ground(byte, out);
}

// The lead byte of a character outside ASCII; a stray continuation byte, or one that UTF-8
// never uses, is dropped.
void KeyDecoder::start_utf8(std::uint8_t byte, Utf8Use use) {
  utf8_ = Utf8Decoder{};
  utf8_use_ = use;
  state_ = utf8_.feed(byte) == Utf8Step::more ? State::utf8 : State::ground;
}

void KeyDecoder::feed_utf8(std::uint8_t byte, DecodedInputs& out) {
  switch (utf8_.feed(byte)) {
    case Utf8Step::more:
      return;
    case Utf8Step::interrupted:
      abandon(byte, out);
      return;
    case Utf8Step::refused:
      state_ = State::ground;
      return;
    case Utf8Step::character:
      state_ = State::ground;
      if (utf8_use_ == Utf8Use::typed) {
        out.push_back(decode_typed_character(utf8_.character()));
      }
      return;
  }
}

// The string's bytes are dropped as they come; only its end, or what shows that it will never
// end, matters.
void KeyDecoder::feed_control_string(std::uint8_t byte, DecodedInputs& out) {
  if (byte == bell_byte) {
    state_ = State::ground;
    return;
  }
  if (byte == escape_byte) {
    state_ = State::control_string_escape;
    return;
  }
  if (is_key_after_string(byte)) {
    break_control_string(out);
    abandon(byte, out);
    return;
  }
  string_has_content_ = true;
}

void KeyDecoder::feed_control_string_escape(std::uint8_t byte, DecodedInputs& out) {
  if (byte == '\\') {
    state_ = State::ground;
    return;
  }
  // Not ST: the string was never ended, and the ESC begins what was typed after it.
  break_control_string(out);
  state_ = State::escape;
  feed_escape(byte, out);
}

// A string left unended is dropped; an introducer with nothing after it was the Alt key of its
// byte (Alt+] or Alt+Shift+P, say).
void KeyDecoder::break_control_string(DecodedInputs& out) {
  if (!string_has_content_) {
    emit(decode_alt_byte(string_introducer_), out);
  }
  state_ = State::ground;
}

void KeyDecoder::emit(const std::optional<DecodedInput>& input, DecodedInputs& out) {
  if (input) {
    out.push_back(*input);
  }
}

}  // namespace zorvane::terminal

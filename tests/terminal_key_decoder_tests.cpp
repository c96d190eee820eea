/*
 * Feeds terminal byte sequences to KeyDecoder and compares the inputs it gives with the expected
 * ones. One table holds input that must decode without any timeout, a second holds input that
 * stays undecided until time_out() settles it, and the remaining tests spread a sequence over
 * several feeds or go on typing after a timeout. Small builders write the expected inputs, and
 * describe() turns both sides into text, so a failed check shows readable keys. Each case and each
 * test has a decoder of its own, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace zorvane::terminal {
namespace {

using Kind = DecodedInput::Kind;

// The character is a code page 437 code, not the byte the terminal sent: the UTF-8 bytes C2 A3 of
// the pound sign are expected as 156. Control keys are written the same way, such as 13 for Enter.
DecodedInput typed(std::uint8_t character) { return DecodedInput::key(KeyEvent{character, 0}); }
// A key without a character: the character is 0 and the scan code tells which key it is, such as
// 72 for Up. The modifiers are part of the code, so Ctrl+Up is 141 and Alt+Up is 152.
DecodedInput extended(std::uint8_t scan) { return DecodedInput::key(KeyEvent{0, scan}); }
// A key that goes down but gives no key event, such as Shift by itself or a letter that code page
// 437 lacks. This is not the same as an empty expected list, which means that the decoder reports
// nothing, as for a released key.
DecodedInput bare_key_down() { return DecodedInput::key(KeyDown::modifier_only()); }
// Kept apart from Ctrl+C, which is the ordinary key typed(3).
DecodedInput ctrl_break() { return DecodedInput::key(KeyDown::ctrl_break()); }
// The number is the one in the reply: ESC [ ? 27 u is expected as flags 27. The key-down in the
// middle stays at its default and means nothing for this kind.
DecodedInput flags_reply(int flags) { return DecodedInput{Kind::keyboard_flags_reply, {}, flags}; }
// The reply's parameters are not kept, so ESC [ ? 62;22 c and ESC [ ? 6 c have the same expected
// value.
DecodedInput attributes_reply() { return DecodedInput{Kind::device_attributes_reply, {}, 0}; }

// Writes an input as text with everything the tests compare. Two inputs that should count as
// different must get different texts here, or a wrong result would pass unnoticed.
std::string describe(const DecodedInput& input) {
  // The kind is settled first because the key-down matters for one kind only. With no default
  // label, a compiler that warns about unhandled enumerators can point here when a kind is added.
  switch (input.kind) {
    case Kind::keyboard_flags_reply:
      return "flags reply " + std::to_string(input.flags);
    case Kind::device_attributes_reply:
      return "DA reply";
    case Kind::key_down:
      break;
  }
  if (input.key_down.is_ctrl_break()) {
    return "Ctrl+Break";
  }
  // No event is a valid answer, the one bare_key_down() stands for, so it gets a text of its own
  // before the value is read.
  const std::optional<KeyEvent> event = input.key_down.event();
  if (!event) {
    return "key-down without event";
  }
  // Both numbers are needed: typed(27), the Escape key, reads "key 27/0", while extended(27),
  // Alt+], reads "key 0/27".
  return "key " + std::to_string(event->character) + "/" + std::to_string(event->scan);
}

// Keeps order and number visible, so comparing two of these texts compares the whole lists. Q
// followed by Enter gives "[key 81/0; key 13/0; ]", and no input at all gives "[]".
std::string describe(const std::vector<DecodedInput>& inputs) {
  std::string text = "[";
  for (const DecodedInput& input : inputs) {
    text += describe(input) + "; ";
  }
  return text + "]";
}

// Makes a case's bytes fit for a failure message, where a raw escape sequence could act on the
// terminal that shows the test's output.
std::string printable(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    // Plain char may be signed. Without the cast the byte C3 would be -61 instead of 195 and be
    // printed as a negative number.
    const auto code = static_cast<unsigned char>(byte);
    if (code == 0x1B) {
      text += "ESC ";
    } else if (code < 0x20 || code >= 0x7F) {
      text += "\\x" + std::to_string(code) + " ";
    } else {
      text += byte;
    }
  }
  return text;
}

// Feeds the bytes in one go, then (when asked) lets the Escape timeout run out.
std::vector<DecodedInput> decode(KeyDialect dialect, const std::string& bytes, bool time_out) {
  // A new decoder for each call, so that a sequence left half read by one case cannot swallow the
  // first bytes of the next.
  KeyDecoder decoder(dialect);
  std::vector<DecodedInput> out;
  decoder.feed(bytes, out);
  if (time_out) {
    decoder.time_out(out);
  }
  return out;
}

// One row of the table. An empty expected list is a real expectation: the bytes must be dropped
// whole, with no stray key coming out of them.
struct SequenceCase {
  const char* terminal;  // who sends it
  KeyDialect dialect;
  // A std::string because some cases contain NUL bytes. Those must be built with an explicit
  // length, such as std::string("\xff\0\0", 3); from the bare literal the string would end at the
  // first NUL. The length has to follow any change to the literal.
  std::string bytes;
  std::vector<DecodedInput> expected;
};

// The dialect matters where terminals send the same bytes for different keys. ESC [ 25 ~ is
// Shift+F1 here but Shift+F3 for rxvt, and ESC [ P is F1 here but Pause on the Linux console.
// Cases marked "any", and the kitty ones, run with this dialect.
constexpr KeyDialect xterm = KeyDialect::xterm;
// Here the last byte of a key's sequence can carry the modifier: after ESC [ 23, a ~ is plain F11
// and a $ is Shift+F11, while ^ stands for Ctrl and @ for Ctrl+Shift. Lower-case finals do the
// same for the cursor keys: ESC [ a is Shift+Up and ESC O a is Ctrl+Up.
constexpr KeyDialect rxvt = KeyDialect::rxvt;
// F1 to F5 come as ESC [ [ and a letter. The second bracket would otherwise count as the final
// byte of a sequence, and the letter after it would come out as a typed key.
constexpr KeyDialect linux_console = KeyDialect::linux_console;

// Where a sequence has a modifier parameter, it is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4
// and, in the kitty protocol, Caps Lock 64. So 5 is Ctrl, 7 is Ctrl+Alt, which is expected to
// count as Alt, and 65 on the letter a gives A. A kitty event type may follow after a colon: 1 is
// a press, 2 a repeat, which counts as a key again, and 3 a release, which gives nothing.
const std::vector<SequenceCase>& sequence_cases() {
  // Built once, at the first call, so the returned reference stays good for later ones. Mind the
  // escapes when adding rows: a hex escape takes in every hex digit after it, so "\x1ba" would not
  // be ESC and a. That is why such rows use octal, as in "\033a", or split the literal in two, as
  // after the BEL in the OSC row with UTF-8.
  static const std::vector<SequenceCase> cases = {
      // Ordinary keys, the same everywhere.
      {"any: a letter", xterm, "a", {typed('a')}},
      {"any: Shift+a", xterm, "A", {typed('A')}},
      {"any: Enter (raw, no CR translation)", xterm, "\r", {typed(13)}},
      {"any: Backspace as DEL", xterm, "\x7f", {typed(8)}},
      {"any: Backspace as ^H", xterm, "\x08", {typed(8)}},
      {"any: Tab", xterm, "\t", {typed(9)}},
      {"any: Ctrl+C is key 3", xterm, "\x03", {typed(3)}},
      {"any: Ctrl+Z is key 26", xterm, "\x1a", {typed(26)}},
      {"any: Ctrl+J", xterm, "\n", {typed(10)}},
      {"any: Ctrl+Space", xterm, std::string(1, '\0'), {extended(3)}},
      {"any: UTF-8 e acute", xterm, "\xc3\xa9", {typed(130)}},
      {"any: UTF-8 pound sign", xterm, "\xc2\xa3", {typed(156)}},
      {"any: UTF-8 euro sign, no code page 437 code", xterm, "\xe2\x82\xac", {bare_key_down()}},
      {"any: typing three keys", xterm, "Q\rx", {typed('Q'), typed(13), typed('x')}},
      // Alt as ESC prefix (meta sends escape).
      {"xterm: Alt+a", xterm, "\033a", {extended(30)}},
      {"xterm: Alt+Shift+q", xterm, "\x1bQ", {extended(16)}},
      {"xterm: Alt+1", xterm, "\0331", {extended(120)}},
      {"xterm: Alt+=", xterm, "\x1b=", {extended(131)}},
      {"xterm: Alt+Backspace", xterm, "\x1b\x7f", {extended(14)}},
      {"xterm: Alt+Enter", xterm, "\x1b\r", {extended(28)}},
      {"xterm: Alt+Tab", xterm, "\x1b\t", {extended(165)}},
      {"xterm: Alt+Ctrl+a", xterm, "\x1b\x01", {extended(30)}},
      // xterm and VTE function keys.
      {"xterm: F1", xterm, "\x1bOP", {extended(59)}},
      {"xterm: F2", xterm, "\x1bOQ", {extended(60)}},
      {"xterm: F3", xterm, "\x1bOR", {extended(61)}},
      {"xterm: F4", xterm, "\x1bOS", {extended(62)}},
      {"xterm: F5", xterm, "\x1b[15~", {extended(63)}},
      {"xterm: F6", xterm, "\x1b[17~", {extended(64)}},
      {"xterm: F7", xterm, "\x1b[18~", {extended(65)}},
      {"xterm: F8", xterm, "\x1b[19~", {extended(66)}},
      {"xterm: F9", xterm, "\x1b[20~", {extended(67)}},
      {"xterm: F10", xterm, "\x1b[21~", {extended(68)}},
      {"xterm: F11", xterm, "\x1b[23~", {extended(133)}},
      {"xterm: F12", xterm, "\x1b[24~", {extended(134)}},
      {"xterm: Shift+F1", xterm, "\x1b[1;2P", {extended(84)}},
      {"xterm: Ctrl+F1", xterm, "\x1b[1;5P", {extended(94)}},
      {"xterm: Alt+F1", xterm, "\x1b[1;3P", {extended(104)}},
      {"xterm: Ctrl+Alt+F1 counts as Alt", xterm, "\x1b[1;7P", {extended(104)}},
      {"xterm: Shift+F3", xterm, "\x1b[1;2R", {extended(86)}},
      {"xterm: Shift+F5", xterm, "\x1b[15;2~", {extended(88)}},
      {"xterm: Ctrl+F10", xterm, "\x1b[21;5~", {extended(103)}},
      {"xterm: Alt+F11", xterm, "\x1b[23;3~", {extended(139)}},
      {"xterm: Shift+F12", xterm, "\x1b[24;2~", {extended(136)}},
      {"xterm: Ctrl+F12", xterm, "\x1b[24;5~", {extended(138)}},
      {"konsole (old): Shift+F1 as SS3 2 P", xterm, "\x1bO2P", {extended(84)}},
      {"VT220: F1 as CSI 11 ~", xterm, "\x1b[11~", {extended(59)}},
      {"VT220: F4 as CSI 14 ~", xterm, "\x1b[14~", {extended(62)}},
      {"VT220: F13 is Shift+F1", xterm, "\x1b[25~", {extended(84)}},
      {"VT220: F20 is Shift+F8", xterm, "\x1b[34~", {extended(91)}},
      // Cursor keys.
      {"xterm: Up", xterm, "\x1b[A", {extended(72)}},
      {"xterm: Up in application mode", xterm, "\x1bOA", {extended(72)}},
      {"xterm: Down", xterm, "\x1b[B", {extended(80)}},
      {"xterm: Right", xterm, "\x1b[C", {extended(77)}},
      {"xterm: Left", xterm, "\x1b[D", {extended(75)}},
      {"xterm: Shift+Up is Up", xterm, "\x1b[1;2A", {extended(72)}},
      {"xterm: Ctrl+Up", xterm, "\x1b[1;5A", {extended(141)}},
      {"xterm: Ctrl+Down", xterm, "\x1b[1;5B", {extended(145)}},
      {"xterm: Ctrl+Right", xterm, "\x1b[1;5C", {extended(116)}},
      {"xterm: Ctrl+Left", xterm, "\x1b[1;5D", {extended(115)}},
      {"xterm: Alt+Up", xterm, "\x1b[1;3A", {extended(152)}},
      {"xterm: Alt+Left", xterm, "\x1b[1;3D", {extended(155)}},
      {"xterm: Home", xterm, "\x1b[H", {extended(71)}},
      {"xterm: Home in application mode", xterm, "\x1bOH", {extended(71)}},
      {"xterm: End", xterm, "\x1b[F", {extended(79)}},
      {"xterm: End in application mode", xterm, "\x1bOF", {extended(79)}},
      {"xterm: Ctrl+Home", xterm, "\x1b[1;5H", {extended(119)}},
      {"xterm: Ctrl+End", xterm, "\x1b[1;5F", {extended(117)}},
      {"xterm: Alt+End", xterm, "\x1b[1;3F", {extended(159)}},
      {"tmux, screen: Home", xterm, "\x1b[1~", {extended(71)}},
      {"tmux, screen: End", xterm, "\x1b[4~", {extended(79)}},
      {"xterm: Insert", xterm, "\x1b[2~", {extended(82)}},
      {"xterm: Delete", xterm, "\x1b[3~", {extended(83)}},
      {"xterm: Page Up", xterm, "\x1b[5~", {extended(73)}},
      {"xterm: Page Down", xterm, "\x1b[6~", {extended(81)}},
      {"xterm: Ctrl+Page Up", xterm, "\x1b[5;5~", {extended(132)}},
      {"xterm: Ctrl+Page Down", xterm, "\x1b[6;5~", {extended(118)}},
      {"xterm: Ctrl+Insert", xterm, "\x1b[2;5~", {extended(146)}},
      {"xterm: Ctrl+Delete", xterm, "\x1b[3;5~", {extended(147)}},
      {"xterm: Alt+Insert", xterm, "\x1b[2;3~", {extended(162)}},
      {"xterm: Alt+Delete", xterm, "\x1b[3;3~", {extended(163)}},
      {"xterm: Alt+Page Down", xterm, "\x1b[6;3~", {extended(161)}},
      {"xterm: Shift+Tab", xterm, "\x1b[Z", {extended(15)}},
      {"xterm: keypad 5 without Num Lock", xterm, "\x1b[E", {bare_key_down()}},
      {"xterm: keypad Enter in application mode", xterm, "\x1bOM", {typed(13)}},
      {"xterm: keypad 0 in application mode", xterm, "\x1bOp", {typed('0')}},
      {"xterm: keypad * in application mode", xterm, "\x1bOj", {typed('*')}},
      {"xterm modifyOtherKeys: Ctrl+Tab", xterm, "\x1b[27;5;9~", {extended(148)}},
      {"xterm modifyOtherKeys: Alt+a", xterm, "\x1b[27;3;97~", {extended(30)}},
      {"xterm modifyOtherKeys: Ctrl+Enter", xterm, "\x1b[27;5;13~", {typed(10)}},
      {"xterm: F1 without modifiers as CSI P", xterm, "\x1b[P", {extended(59)}},
      // rxvt and rxvt-unicode.
      {"rxvt: F1", rxvt, "\x1b[11~", {extended(59)}},
      {"rxvt: F11", rxvt, "\x1b[23~", {extended(133)}},
      {"rxvt: F12", rxvt, "\x1b[24~", {extended(134)}},
      {"rxvt: Shift+F3", rxvt, "\x1b[25~", {extended(86)}},
      {"rxvt: Shift+F10", rxvt, "\x1b[34~", {extended(93)}},
      {"rxvt: Shift+F11", rxvt, "\x1b[23$", {extended(135)}},
      {"rxvt: Shift+F12", rxvt, "\x1b[24$", {extended(136)}},
      {"rxvt: Ctrl+F1", rxvt, "\x1b[11^", {extended(94)}},
      {"rxvt: Ctrl+Shift+F3 counts as Ctrl", rxvt, "\x1b[25^", {extended(96)}},
      {"rxvt: Home", rxvt, "\x1b[7~", {extended(71)}},
      {"rxvt: End", rxvt, "\x1b[8~", {extended(79)}},
      {"rxvt: Ctrl+Home", rxvt, "\x1b[7^", {extended(119)}},
      {"rxvt: Shift+Delete", rxvt, "\x1b[3$", {extended(83)}},
      {"rxvt: Ctrl+Insert", rxvt, "\x1b[2^", {extended(146)}},
      {"rxvt: Ctrl+Shift+Page Up counts as Ctrl", rxvt, "\x1b[5@", {extended(132)}},
      {"rxvt: Shift+Up", rxvt, "\x1b[a", {extended(72)}},
      {"rxvt: Ctrl+Up", rxvt, "\x1bOa", {extended(141)}},
      {"rxvt: Ctrl+Left", rxvt, "\x1bOd", {extended(115)}},
      {"rxvt: Alt+Up", rxvt, "\x1b\x1b[A", {extended(152)}},
      {"rxvt: Alt+Right", rxvt, "\x1b\x1b[C", {extended(157)}},
      {"any: Escape, then Alt+x", xterm, "\x1b\x1bx", {typed(27), extended(45)}},
      // The Linux console.
      {"linux: F1", linux_console, "\x1b[[A", {extended(59)}},
      {"linux: F2", linux_console, "\x1b[[B", {extended(60)}},
      {"linux: F3", linux_console, "\x1b[[C", {extended(61)}},
      {"linux: F4", linux_console, "\x1b[[D", {extended(62)}},
      {"linux: F5", linux_console, "\x1b[[E", {extended(63)}},
      {"linux: F6", linux_console, "\x1b[17~", {extended(64)}},
      {"linux: F12", linux_console, "\x1b[24~", {extended(134)}},
      {"linux: Shift+F1 (F13)", linux_console, "\x1b[25~", {extended(84)}},
      {"linux: Shift+F7 (F19)", linux_console, "\x1b[33~", {extended(90)}},
      {"linux: Pause", linux_console, "\x1b[P", {bare_key_down()}},
      {"linux: Home", linux_console, "\x1b[1~", {extended(71)}},
      {"linux: End", linux_console, "\x1b[4~", {extended(79)}},
      {"linux: keypad 5", linux_console, "\x1b[G", {bare_key_down()}},
      {"linux: Up", linux_console, "\x1b[A", {extended(72)}},
      {"linux: Alt+x", linux_console, "\x1bx", {extended(45)}},
      // The kitty keyboard protocol (flags 1, 2, 8 and 16).
      {"kitty: a", xterm, "\x1b[97u", {typed('a')}},
      {"kitty: Shift+a with its text", xterm, "\x1b[97;2;65u", {typed('A')}},
      {"kitty: Shift+a without text", xterm, "\x1b[97;2u", {typed('A')}},
      {"kitty: Shift+2 with the text of the layout", xterm, "\x1b[50;2;34u", {typed('"')}},
      {"kitty: Shift+2 without text, US layout", xterm, "\x1b[50;2u", {typed('@')}},
      {"kitty: a with Caps Lock", xterm, "\x1b[97;65u", {typed('A')}},
      {"kitty: e acute with its text", xterm, "\x1b[233;1;233u", {typed(130)}},
      {"kitty: text without a key", xterm, "\x1b[0;;229u", {typed(134)}},
      {"kitty: a Cyrillic letter", xterm, "\x1b[1078;1;1078u", {bare_key_down()}},
      {"kitty: Ctrl+a", xterm, "\x1b[97;5u", {typed(1)}},
      {"kitty: Ctrl+c", xterm, "\x1b[99;5u", {typed(3)}},
      {"kitty: Ctrl+Shift+c", xterm, "\x1b[99;6u", {typed(3)}},
      {"kitty: Ctrl+1 makes no event", xterm, "\x1b[49;5u", {bare_key_down()}},
      {"kitty: Alt+a", xterm, "\x1b[97;3u", {extended(30)}},
      {"kitty: Alt+Shift+a", xterm, "\x1b[97;4u", {extended(30)}},
      {"kitty: Enter", xterm, "\x1b[13u", {typed(13)}},
      {"kitty: Ctrl+Enter", xterm, "\x1b[13;5u", {typed(10)}},
      {"kitty: Escape, no timeout needed", xterm, "\x1b[27u", {typed(27)}},
      {"kitty: Backspace", xterm, "\x1b[127u", {typed(8)}},
      {"kitty: Ctrl+Backspace", xterm, "\x1b[127;5u", {typed(127)}},
      {"kitty: Tab", xterm, "\x1b[9u", {typed(9)}},
      {"kitty: Shift+Tab", xterm, "\x1b[9;2u", {extended(15)}},
      {"kitty: Space", xterm, "\x1b[32u", {typed(' ')}},
      {"kitty: a repeated", xterm, "\x1b[97;1:2u", {typed('a')}},
      {"kitty: a released", xterm, "\x1b[97;1:3u", {}},
      {"kitty: left Shift pressed", xterm, "\x1b[57441;2u", {bare_key_down()}},
      {"kitty: left Shift released", xterm, "\x1b[57441;1:3u", {}},
      {"kitty: right Ctrl pressed", xterm, "\x1b[57448;5u", {bare_key_down()}},
      {"kitty: left Alt pressed", xterm, "\x1b[57443;3u", {bare_key_down()}},
      {"kitty: Caps Lock pressed", xterm, "\x1b[57358u", {bare_key_down()}},
      {"kitty: Pause", xterm, "\x1b[57362u", {bare_key_down()}},
      {"kitty: Ctrl+Pause is Ctrl+Break", xterm, "\x1b[57362;5u", {ctrl_break()}},
      {"kitty: Ctrl+Scroll Lock is Ctrl+Break", xterm, "\x1b[57359;5u", {ctrl_break()}},
      {"kitty: Ctrl+Pause released", xterm, "\x1b[57362;5:3u", {}},
      {"kitty: keypad 0", xterm, "\x1b[57399u", {typed('0')}},
      {"kitty: keypad Enter", xterm, "\x1b[57414u", {typed(13)}},
      {"kitty: keypad +", xterm, "\x1b[57413u", {typed('+')}},
      {"kitty: keypad Left", xterm, "\x1b[57417u", {extended(75)}},
      {"kitty: keypad Delete", xterm, "\x1b[57426u", {extended(83)}},
      {"kitty: keypad Begin", xterm, "\x1b[57427~", {bare_key_down()}},
      {"kitty: F13", xterm, "\x1b[57376u", {bare_key_down()}},
      {"kitty: Up released", xterm, "\x1b[1;1:3A", {}},
      {"kitty: Ctrl+Up pressed", xterm, "\x1b[1;5:1A", {extended(141)}},
      {"kitty: Down repeated", xterm, "\x1b[1;1:2B", {extended(80)}},
      {"kitty: F5 repeated", xterm, "\x1b[15;1:2~", {extended(63)}},
      {"kitty: Delete released", xterm, "\x1b[3;1:3~", {}},
      {"kitty: F1 with Shift", xterm, "\x1b[1;2P", {extended(84)}},
      // The terminal's replies to the program's queries: never keys.
      {"kitty: keyboard flags", xterm, "\x1b[?0u", {flags_reply(0)}},
      {"kitty: keyboard flags in force", xterm, "\x1b[?27u", {flags_reply(27)}},
      {"xterm: primary device attributes", xterm, "\x1b[?62;22c", {attributes_reply()}},
      {"libvterm: primary device attributes", xterm, "\x1b[?1;2c", {attributes_reply()}},
      {"linux: primary device attributes", linux_console, "\x1b[?6c", {attributes_reply()}},
      {"xterm: a DECRQM answer", xterm, "\x1b[?2026;2$y", {}},
      {"xterm: a secondary device attributes answer", xterm, "\x1b[>1;10;0c", {}},
      {"xterm: a cursor position report needs no key", xterm, "\x1b[?12;40R", {}},
      {"kitty reply then a key typed with it",
       xterm,
       "\x1b[?0u\x1b[?62c\141",
       {flags_reply(0), attributes_reply(), typed('a')}},
      // Sequences that mean nothing: dropped whole, no stray letters.
      {"unknown final", xterm, "\x1b[99X", {}},
      {"focus report", xterm, "\x1b[I", {}},
      {"unknown tilde number", xterm, "\x1b[99~", {}},
      {"unknown SS3", xterm, "\x1bOZ", {}},
      {"unknown Linux function key", linux_console, "\x1b[[Z", {}},
      {"broken sequence, then a real one", xterm, "\x1b[1;5\x1b[A", {extended(72)}},
      {"sequence cut by a control byte", xterm, "\x1b[1;\r", {typed(13)}},
      {"sequence far too long", xterm, "\x1b[" + std::string(100, '1') + "A", {}},
      {"stray UTF-8 continuation byte", xterm, "\x80", {}},
      {"stray byte that UTF-8 never uses", xterm, "\xfe", {}},
      // The terminal line's marks: a BREAK is Ctrl+Break, the byte 255 comes doubled, a NUL alone
      // is Ctrl+Space still.
      {"tty line: a BREAK", xterm, std::string("\xff\0\0", 3), {ctrl_break()}},
      {"tty line: the byte 255, which UTF-8 never uses", xterm, "\xff\xff", {}},
      {"tty line: the byte 255 between keys", xterm, "a\xff\xffz", {typed('a'), typed('z')}},
      {"tty line: a BREAK, a NUL and keys",
       xterm,
       std::string("a\xff\0\0\0b", 6),
       {typed('a'), ctrl_break(), extended(3), typed('b')}},
      {"tty line: a BREAK inside a key's sequence",
       xterm,
       std::string("\x1b[\xff\0\0A", 6),
       {ctrl_break(), extended(72)}},
      {"tty line: a BREAK inside a UTF-8 character",
       xterm,
       std::string("\xc3\xff\0\0\xa9", 5),
       {ctrl_break(), typed(130)}},
      {"tty line: a character with a line error", xterm, std::string("\xff\0x", 3), {}},
      {"UTF-8 lead byte without its continuation", xterm, "\303a", {typed('a')}},
      {"overlong UTF-8", xterm, "\xe0\x80\xa1", {}},
      {"Alt with a non-ASCII character", xterm, "\x1b\xc3\xa9", {}},
      // Input that no key sends, and the keys after it: through as soon as they are known.
      {"a bracketed paste start never asked for", xterm, "\x1b[200~M", {typed('M')}},
      {"a bracketed paste end", xterm, "Ma\x1b[201~", {typed('M'), typed('a')}},
      {"an OSC ended by BEL", xterm, "\x1b]2;title\x07M", {typed('M')}},
      {"an OSC ended by ST", xterm, "\x1b]11;rgb:0000/0000/0000\x1b\\M", {typed('M')}},
      {"an OSC with UTF-8 in it",
       xterm,
       "\x1b]2;caf\xc3\xa9\x07"
       "a",
       {typed('a')}},
      {"a DCS ended by ST", xterm, "\x1bP1$r0m\x1b\\M", {typed('M')}},
      {"an APC ended by ST", xterm, "\x1b_Gi=1;OK\x1b\\M", {typed('M')}},
      {"an empty OSC", xterm, "\x1b]\x07M", {typed('M')}},
      {"an OSC never ended, then a cursor key", xterm, "\x1b]2;tit\x1b[A", {extended(72)}},
      {"an OSC never ended, then Enter", xterm, "\x1b]2;tit\rM", {typed(13), typed('M')}},
      {"an OSC never ended, then Backspace", xterm, "\x1b]2;tit\x7f", {typed(8)}},
      {"an OSC never ended, then Alt+x", xterm, "\x1b]2;tit\x1bx", {extended(45)}},
      {"a BREAK inside an OSC", xterm, std::string("\x1b]2;\xff\0\0t\x07", 9), {ctrl_break()}},
      {"Alt+] then Enter", xterm, "\x1b]\r", {extended(27), typed(13)}},
      {"Alt+Shift+p then a cursor key", xterm, "\x1bP\x1b[B", {extended(25), extended(80)}},
  };
  // The last rows fix where a string such as an OSC ends. BEL or ST ends it and it vanishes whole;
  // Enter, Backspace or a new escape sequence breaks it off and still counts as a key, so ESC
  // ]2;tit and then ESC [ A gives just Up. With nothing between ESC ] and Enter, the start is
  // taken for Alt+] instead. A BREAK is lifted out of whatever surrounds it: inside ESC [ A it
  // comes first, and Up still follows.
  return cases;
}

// No timeout runs here, so each row also shows that its keys come out as soon as their last byte
// is in. Input that needs the timeout, such as an ESC with nothing after it, belongs in the table
// of the next test.
TEST(TerminalKeyDecoder, DecodesTheSequencesOfRealTerminals) {
  for (const SequenceCase& sequence_case : sequence_cases()) {
    // All rows share the one check below, so the trace is what tells which of them failed.
    SCOPED_TRACE(std::string(sequence_case.terminal) + ": " + printable(sequence_case.bytes));
    const std::vector<DecodedInput> decoded =
        decode(sequence_case.dialect, sequence_case.bytes, false);
    // Compared as text, so a failure prints both lists of keys and the test needs neither an
    // equality nor a printer from DecodedInput.
    EXPECT_EQ(describe(decoded), describe(sequence_case.expected));
  }
}

// A row of input that breaks off undecided. There is no dialect because all these rows run as
// xterm, the half Linux function key included.
struct TimeoutCase {
  const char* what;
  std::string bytes;
  // What the feed and the timeout give together. For q and then ESC that is both keys, and the row
  // does not say which of the two calls gave which.
  std::vector<DecodedInput> expected;
};

// The timeout has to choose a meaning for what is left. An ESC becomes the Escape key, and ESC
// with a character that could also open a string becomes the Alt key, so ESC ] is Alt+]. A
// sequence, a UTF-8 character or a line mark that was cut short is dropped, since its bytes were
// not typed as keys. A string that had begun is dropped too, but an ESC at its end still counts as
// Escape.
TEST(TerminalKeyDecoder, TellsALoneEscapeByTheTimeout) {
  const std::vector<TimeoutCase> cases = {
      {"lone ESC", "\x1b", {typed(27)}},
      {"two ESCs (Escape held down)", "\x1b\x1b", {typed(27), typed(27)}},
      {"three ESCs", "\x1b\x1b\x1b", {typed(27), typed(27), typed(27)}},
      {"a key, then a lone ESC", "q\x1b", {typed('q'), typed(27)}},
      {"half a CSI", "\x1b[", {}},
      {"half an SS3", "\x1bO", {}},
      {"CSI with parameters, no final", "\x1b[1;5", {}},
      {"half a Linux function key", "\x1b[[", {}},
      {"half a UTF-8 character", "\xe2\x82", {}},
      {"half a line mark", "\xff", {}},
      {"two thirds of a BREAK", std::string("\xff\0", 2), {}},
      {"Alt+] alone, which could begin an OSC", "\x1b]", {extended(27)}},
      {"Alt+Shift+p alone, which could begin a DCS", "\x1bP", {extended(25)}},
      {"Alt+Shift+x alone", "\x1bX", {extended(45)}},
      {"an OSC never ended", "\x1b]2;title", {}},
      {"an OSC never ended, then a lone Escape", "\x1b]2;title\x1b", {typed(27)}},
  };
  for (const TimeoutCase& timeout_case : cases) {
    SCOPED_TRACE(timeout_case.what);
    // Each row starts clean, so the check for a partial sequence speaks of this row's bytes alone.
    KeyDecoder decoder(KeyDialect::xterm);
    std::vector<DecodedInput> decoded;
    decoder.feed(timeout_case.bytes, decoded);
    // Guards the table itself: a row whose bytes decode completely would never need the timeout
    // and fails here.
    EXPECT_TRUE(decoder.has_partial());
    decoder.time_out(decoded);
    EXPECT_EQ(describe(decoded), describe(timeout_case.expected));
    // Nothing may stay behind after a timeout. A leftover ESC [ would turn an A typed much later
    // into the Up key.
    EXPECT_FALSE(decoder.has_partial());
  }
}

// A read may end inside a mark; the rest comes with the next one.
TEST(TerminalKeyDecoder, TakesALineMarkSplitAcrossReads) {
  // One decoder for all the reads: what is tested is the state it carries from one feed to the
  // next.
  KeyDecoder decoder(KeyDialect::xterm);
  std::vector<DecodedInput> decoded;
  decoder.feed("\xff", decoded);
  // Built by count, because a "\0" literal would convert to an empty string and feed nothing.
  decoder.feed(std::string(1, '\0'), decoded);
  // FF 00 is still open: another NUL makes it a BREAK, while any other byte makes it a character
  // with a line error.
  EXPECT_TRUE(decoder.has_partial());
  decoder.feed(std::string(1, '\0'), decoded);
  // The next two reads are a doubled FF, which stands for the byte 255 itself and gives no key.
  decoder.feed("\xff", decoded);
  decoder.feed("\xff", decoded);
  // This NUL must stand alone as Ctrl+Space. If the second FF had been taken for the start of a
  // new mark, the NUL would belong to that mark, no key would come out and a partial would remain.
  decoder.feed(std::string(1, '\0'), decoded);
  EXPECT_EQ(describe(decoded), describe(std::vector<DecodedInput>{ctrl_break(), extended(3)}));
  EXPECT_FALSE(decoder.has_partial());
}

// Feeding by itself must not settle an ESC, however the reads are cut. The decoder has no say in
// when the wait is over: that comes from the caller through time_out(), which this test leaves
// out.
TEST(TerminalKeyDecoder, WaitsForTheRestOfASequenceBeforeTheTimeout) {
  KeyDecoder decoder(KeyDialect::xterm);
  std::vector<DecodedInput> decoded;
  // At this point the byte may be the Escape key, the prefix of an Alt key or the start of a
  // sequence, so nothing may be reported yet.
  decoder.feed("\x1b", decoded);
  EXPECT_TRUE(decoded.empty());
  // Four more bytes and still no final one. Any of them coming out as a typed character would show
  // up in the empty check that follows.
  decoder.feed("[1;5", decoded);
  EXPECT_TRUE(decoded.empty());
  // The final byte completes ESC [ 1;5 D: modifier 5 is Ctrl and D is Left, which together make
  // scan code 115.
  decoder.feed("D", decoded);
  EXPECT_EQ(describe(decoded), describe(std::vector<DecodedInput>{extended(115)}));
  EXPECT_FALSE(decoder.has_partial());
}

// The keys typed after a string that never ends are its bytes until the timeout tells them
// apart; from then on each comes as itself.
TEST(TerminalKeyDecoder, TakesTheKeysAfterAStringNeverEndedOnceItHasTimedOut) {
  KeyDecoder decoder(KeyDialect::xterm);
  std::vector<DecodedInput> decoded;
  // The string has neither BEL nor ST, so all of it is held back as one open partial.
  decoder.feed("\x1b]0;half a title", decoded);
  EXPECT_TRUE(decoder.has_partial());
  decoder.time_out(decoded);
  EXPECT_FALSE(decoder.has_partial());
  // Without the timeout before it, this M would be one more character of the title and be lost.
  decoder.feed("M", decoded);
  // Just the M: the timeout must drop the title rather than hand its letters out as keys.
  EXPECT_EQ(describe(decoded), describe(std::vector<DecodedInput>{typed('M')}));
}

}  // namespace
}  // namespace zorvane::terminal

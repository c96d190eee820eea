// The terminal's settings in raw mode and what the kernel's line discipline then hands the key
// decoder, on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/terminal/key_decoder.hpp"
#include "console/terminal/terminal_session.hpp"
#include "tests/harness/pseudo_terminal.hpp"

namespace zorvane::terminal {
namespace {

using harness::PseudoTerminal;

bool set(tcflag_t flags, tcflag_t flag) { return (flags & flag) != 0; }

TEST(TerminalSession, RawModeMarksABreakInsteadOfReadingItAsNul) {
  const PseudoTerminal pty;
  const struct termios before = pty.settings();
  {
    const auto session = TerminalSession::open({pty.terminal_fd(), pty.terminal_fd()});
    ASSERT_NE(session, nullptr);
    const struct termios raw = pty.settings();
    // A BREAK reads as 0xFF 0x00 0x00 and sends no signal; parity is not checked, so nothing
    // else is marked; and the eighth bit stays.
    EXPECT_TRUE(set(raw.c_iflag, PARMRK));
    EXPECT_FALSE(set(raw.c_iflag, IGNBRK));
    EXPECT_FALSE(set(raw.c_iflag, BRKINT));
    EXPECT_FALSE(set(raw.c_iflag, INPCK));
    EXPECT_FALSE(set(raw.c_iflag, ISTRIP));
    // No CR translation and no flow control.
    for (const tcflag_t flag : {INLCR, IGNCR, ICRNL, IXON, IXOFF, IXANY}) {
      EXPECT_FALSE(set(raw.c_iflag, flag)) << "input flag " << std::hex << flag;
    }
    // No echo, no line editing, no signals from keys.
    for (const tcflag_t flag : {ECHO, ECHONL, ICANON, ISIG, IEXTEN}) {
      EXPECT_FALSE(set(raw.c_lflag, flag)) << "local flag " << std::hex << flag;
    }
    EXPECT_FALSE(set(raw.c_oflag, OPOST));
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(set(raw.c_cflag, PARENB));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
  const struct termios after = pty.settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// The line discipline doubles a byte 255 and leaves a NUL alone; the decoder takes the marks
// off, so the byte 255 is no key and the NUL is Ctrl+Space, as without the marks.
TEST(TerminalSession, TheByte255AndANulReachTheDecoderAsTheyWereTyped) {
  const PseudoTerminal pty;
  const auto session = TerminalSession::open({pty.terminal_fd(), pty.terminal_fd()});
  ASSERT_NE(session, nullptr);
  pty.type(std::string("a\xff\0b", 4));
  const std::string marked("a\xff\xff\0b", 5);
  std::string arrived;
  for (int look = 0; look < 50 && arrived.size() < marked.size(); ++look) {
    session->wait(TerminalSession::Watch::input, -1, std::chrono::milliseconds{100});
    ASSERT_NE(session->read_available(arrived), TerminalSession::ReadResult::gone);
  }
  EXPECT_EQ(arrived, marked);
  KeyDecoder decoder(KeyDialect::xterm);
  DecodedInputs decoded;
  decoder.feed(arrived, decoded);
  const std::vector<DecodedInput> expected = {DecodedInput::key(KeyEvent{'a', 0}),
                                              DecodedInput::key(KeyEvent{0, 3}),
                                              DecodedInput::key(KeyEvent{'b', 0})};
  EXPECT_EQ(decoded, expected);
  EXPECT_FALSE(decoder.has_partial());
}

}  // namespace
}  // namespace zorvane::terminal

// Every row of the terminal's tables of numbered and lettered keys, sent as the sequence it
// names: the PC key-down it makes, plain and with Ctrl, in every dialect, and a real terminal's
// terminfo entry that names that sequence for that key, so that a row that names the wrong key
// fails.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc_keys.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/key_tables.hpp"
#include "tests/support/terminfo_entry.hpp"

namespace zorvane::terminal {
namespace {

// Terminfo's names of the keys, in ExtendedKey order.
constexpr std::array<const char*, 22> capability_of_key = {
    "kf1",  "kf2",   "kf3",   "kf4", "kf5",   "kf6",   "kf7",  "kf8",   "kf9", "kf10",  "kf11",
    "kf12", "khome", "kcuu1", "kpp", "kcub1", "kcuf1", "kend", "kcud1", "knp", "kich1", "kdch1"};

const char* capability_of(ExtendedKey key) {
  return capability_of_key[static_cast<std::size_t>(key)];
}

// Entries of ncurses-base, which every Debian system has.
constexpr std::array<const char*, 7> terminals = {"xterm", "xterm-xfree86", "linux", "rxvt",
                                                  "vt220", "screen",        "ansi"};

// The terminals that name one of the sequences for the capability.
std::vector<std::string> terminals_naming(const char* capability,
                                          const std::vector<std::string>& sequences) {
  std::vector<std::string> naming;
  for (const char* term : terminals) {
    const std::string named = testing::terminfo_string(term, capability);
    for (const std::string& sequence : sequences) {
      if (!named.empty() && named == sequence) {
        naming.emplace_back(term);
      }
    }
  }
  return naming;
}

std::vector<DecodedInput> decoded(KeyDialect dialect, const std::string& bytes) {
  KeyDecoder decoder(dialect);
  std::vector<DecodedInput> out;
  decoder.feed(bytes, out);
  return out;
}

constexpr std::array<KeyDialect, 3> dialects = {KeyDialect::xterm, KeyDialect::rxvt,
                                                KeyDialect::linux_console};

TEST(TerminalKeyTables, EveryNumberedKeyIsThatKeyOfARealTerminal) {
  for (const NumberedKey& row : vt220_keys) {
    const std::string number = std::to_string(row.number);
    const std::string sequence = "\x1b[" + number + "~";
    SCOPED_TRACE("CSI " + number + " ~");
    EXPECT_FALSE(terminals_naming(capability_of(row.key), {sequence}).empty())
        << "no terminal names it " << capability_of(row.key);
    for (const KeyDialect dialect : dialects) {
      EXPECT_EQ(decoded(dialect, sequence),
                std::vector{DecodedInput::key(extended_key_event(row.key, Modifiers{}))});
      EXPECT_EQ(decoded(dialect, "\x1b[" + number + ";5~"),
                std::vector{DecodedInput::key(extended_key_event(row.key, Modifier::ctrl))});
    }
  }
}

// The key-down a lettered row makes with the modifiers.
DecodedInput lettered_key_down(const LetteredKey& row, Modifiers modifiers) {
  switch (row.meaning) {
    case LetterMeaning::extended_key:
      return DecodedInput::key(extended_key_event(*row.key, modifiers));
    case LetterMeaning::no_event:
      return DecodedInput::key(KeyDown::modifier_only());
    case LetterMeaning::back_tab:
      return DecodedInput::key(
          typing_key_event(control_character::tab, std::nullopt, modifiers | Modifier::shift));
  }
  return {};
}

const char* capability_of(const LetteredKey& row) {
  switch (row.meaning) {
    case LetterMeaning::extended_key:
      return capability_of(*row.key);
    case LetterMeaning::no_event:
      return "kb2";  // the keypad's centre
    case LetterMeaning::back_tab:
      return "kcbt";
  }
  return "";
}

TEST(TerminalKeyTables, EveryLetteredKeyIsThatKeyOfARealTerminal) {
  for (const LetteredKey& row : lettered_keys) {
    const std::string letter(1, row.letter);
    SCOPED_TRACE(letter);
    EXPECT_FALSE(terminals_naming(capability_of(row), {"\x1b[" + letter, "\x1bO" + letter}).empty())
        << "no terminal names CSI " << letter << " or SS3 " << letter << " " << capability_of(row);
    EXPECT_EQ(decoded(KeyDialect::xterm, "\x1b[1;5" + letter),
              std::vector{lettered_key_down(row, Modifier::ctrl)});
    // SS3 carries the cursor keys, F1 to F4 and the keypad's 5, never back-tab nor the Linux
    // console's keypad.
    if (std::string_view("ABCDHFPQRSE").find(row.letter) != std::string_view::npos) {
      EXPECT_EQ(decoded(KeyDialect::xterm, "\x1bO" + letter),
                std::vector{lettered_key_down(row, Modifiers{})});
    }
    if (row.letter != 'P') {  // the Linux console's Pause
      for (const KeyDialect dialect : dialects) {
        EXPECT_EQ(decoded(dialect, "\x1b[" + letter),
                  std::vector{lettered_key_down(row, Modifiers{})});
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::terminal

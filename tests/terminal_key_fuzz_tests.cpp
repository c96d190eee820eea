// A bounded fuzz of the key decoder with a fixed seed: random bytes, and real sequences cut
// short. The libFuzzer target in tests/fuzz/ runs the same checks for as long as one likes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace zorvane::terminal {
namespace {

// Complete inputs of every kind the decoder knows.
const std::vector<std::string>& complete_inputs() {
  // Built once, on the first call, and handed out by reference, so the cuts, the range of
  // pick_input and the inputs it picks all rest on the same list.
  static const std::vector<std::string> inputs = {
      "a",
      "Q",
      "\r",
      "\x7f",
      "\x03",
      "\xc3\xa9",
      "\xe2\x82\xac",
      "\033a",
      "\x1b\r",
      "\x1bOP",
      "\x1bOA",
      "\x1b[A",
      "\x1b[1;5D",
      "\x1b[15~",
      "\x1b[24;5~",
      "\x1b[1;2P",
      "\x1b[Z",
      "\x1b[2~",
      "\x1b[5;5~",
      "\x1b[1~",
      "\x1b[25~",
      "\x1b[23$",
      "\x1b[11^",
      "\x1b[a",
      "\x1bOa",
      "\x1b\x1b[A",
      "\x1b[[A",
      "\x1b[97u",
      "\x1b[97;2;65u",
      "\x1b[97;1:3u",
      "\x1b[57441;2u",
      "\x1b[57362;5u",
      "\x1b[1;1:3A",
      "\x1b[27;5;9~",
      "\x1b[?0u",
      "\x1b[?62;22c",
      "\x1b[99X",
      "\x1bOM",
      "\x1b[?2026;2$y",
  };
  return inputs;
}

// The decoder is new on each call, so nothing carries over from earlier bytes, and the closing
// timeout settles whatever it still holds. The result is what the bytes give in isolation, which
// the test of cut sequences takes as its yardstick.
std::vector<DecodedInput> decode_whole(const std::string& bytes) {
  KeyDecoder decoder(KeyDialect::xterm);
  std::vector<DecodedInput> out;
  decoder.feed(bytes, out);
  decoder.time_out(out);
  return out;
}

// True for an empty string too. Among the prefixes it singles out \x1b\x1b, cut from \x1b\x1b[A,
// which makes Escape keys and so can't be expected to decode to nothing.
bool only_escapes(const std::string& bytes) {
  return bytes.find_first_not_of('\x1b') == std::string::npos;
}

TEST(TerminalKeyFuzz, RandomBytesNeverMakeMoreInputsThanBytesAndAlwaysSettle) {
  // The C++ standard fixes the engine's numbers for a seed but not the distributions', so another
  // standard library may feed other bytes.
  std::mt19937 random(20240611U);
  constexpr std::string_view likely = "\x1b[O;:?~u$^@0123456789ABCDPQRSZacu\r\x7f";
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> likely_byte(0, likely.size() - 1);
  std::uniform_int_distribution<int> coin(0, 9);
  std::uniform_int_distribution<int> length(1, 300);
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder decoder(round % 3 == 0 ? KeyDialect::linux_console
                                      : (round % 3 == 1 ? KeyDialect::rxvt : KeyDialect::xterm));
    std::vector<DecodedInput> out;
    std::size_t bytes_fed = 0;
    const int count = length(random);
    for (int index = 0; index < count; ++index) {
      // Six bytes in ten come from likely, so that whole sequences turn up often; the rest span 0
      // to 255.
      const auto byte = static_cast<std::uint8_t>(coin(random) < 6 ? likely[likely_byte(random)]
                                                                   : any_byte(random));
      decoder.feed(byte, out);
      ++bytes_fed;
      if (coin(random) == 0) {
        decoder.time_out(out);
      }
    }
    // The bytes may stop inside a sequence, so has_partial() can be required to be false only
    // after this last timeout.
    decoder.time_out(out);
    ASSERT_FALSE(decoder.has_partial()) << "round " << round;
    ASSERT_LE(out.size(), bytes_fed) << "round " << round;
  }
}

// Every sequence cut short and followed by the Escape timeout is dropped whole (a run of ESC
// bytes alone is Escape keys); what comes around it decodes as if it were not there.
TEST(TerminalKeyFuzz, CutSequencesMakeNoInputAndLeaveTheirNeighboursAlone) {
  std::vector<std::string> cuts;
  for (const std::string& input : complete_inputs()) {
    // Starts at 2 because a lone \x1b is the Escape key. From \x1b[1;5D come \x1b[, \x1b[1,
    // \x1b[1; and \x1b[1;5; repeats such as \x1b[ stay in the list and are picked more often.
    for (std::size_t length = 2; length < input.size(); ++length) {
      const std::string prefix = input.substr(0, length);
      if (!only_escapes(prefix)) {
        cuts.push_back(prefix);
      }
    }
  }
  for (const std::string& cut : cuts) {
    SCOPED_TRACE(cut.substr(1));
    EXPECT_TRUE(decode_whole(cut).empty());
  }

  std::mt19937 random(7U);
  std::uniform_int_distribution<std::size_t> pick_input(0, complete_inputs().size() - 1);
  std::uniform_int_distribution<std::size_t> pick_cut(0, cuts.size() - 1);
  std::uniform_int_distribution<int> coin(0, 2);
  for (int round = 0; round < 1000; ++round) {
    KeyDecoder decoder(KeyDialect::xterm);
    std::vector<DecodedInput> decoded;
    std::vector<DecodedInput> expected;
    std::string stream_for_trace;
    for (int piece = 0; piece < 12; ++piece) {
      if (coin(random) == 0) {
        const std::string& cut = cuts[pick_cut(random)];
        decoder.feed(cut, decoded);
        // Without this timeout the next piece would be read as the rest of the cut.
        decoder.time_out(decoded);
        stream_for_trace += "[cut]";
        continue;
      }
      const std::string& input = complete_inputs()[pick_input(random)];
      decoder.feed(input, decoded);
      if (decoder.has_partial()) {
        decoder.time_out(decoded);
      }
      // Expected inputs come from the decoder itself, so this checks independence from the
      // neighbours, not which key each input makes.
      const std::vector<DecodedInput> alone = decode_whole(input);
      expected.insert(expected.end(), alone.begin(), alone.end());
      stream_for_trace += input.substr(input[0] == '\x1b' ? 1 : 0) + " ";
    }
    ASSERT_EQ(decoded, expected) << "round " << round << ": " << stream_for_trace;
  }
}

}  // namespace
}  // namespace zorvane::terminal

// The one UTF-8 decoder of typed text, byte by byte and over a whole text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/utf8.hpp"

namespace zorvane {
namespace {

using Step = Utf8Step;

// One input and what the decoder must answer to it. The bytes come from a literal without a
// length, so a zero byte in a case would cut it short.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<Step> steps;  // one a byte
  // Empty where no character is completed; the decoder's character is then not read.
  std::optional<char32_t> character;
};

// The well-formed cases check the assembled value: E2 82 AC gives 0x2000 + 0x80 + 0x2C = U+20AC. A
// lead byte that can never be valid, such as C1, is refused at once, and the byte after it is
// judged afresh as a stray. The other bad forms are refused at their last byte, once the value is
// known: ED A0 80 makes U+D800, F4 90 80 80 makes U+110000. A byte that is no continuation in the
// middle of a character gives interrupted instead.
TEST(Utf8Decoder, TakesWellFormedCharactersAndRefusesEveryForbiddenForm) {
  const std::vector<DecodeCase> cases = {
      {"ASCII", "A", {Step::character}, U'A'},
      {"two bytes", "\xC3\xA9", {Step::more, Step::character}, U'\u00E9'},
      {"three bytes", "\xE2\x82\xAC", {Step::more, Step::more, Step::character}, U'\u20AC'},
      {"four bytes",
       "\xF0\x9F\x98\x80",
       {Step::more, Step::more, Step::more, Step::character},
       U'\U0001F600'},
      {"the last code",
       "\xF4\x8F\xBF\xBF",
       {Step::more, Step::more, Step::more, Step::character},
       U'\U0010FFFF'},
      {"overlong two bytes", "\xC1\xBF", {Step::refused, Step::refused}, std::nullopt},
      {"overlong three bytes",
       "\xE0\x80\x80",
       {Step::more, Step::more, Step::refused},
       std::nullopt},
      {"overlong four bytes",
       "\xF0\x8F\xBF\xBF",
       {Step::more, Step::more, Step::more, Step::refused},
       std::nullopt},
      {"a surrogate", "\xED\xA0\x80", {Step::more, Step::more, Step::refused}, std::nullopt},
      {"beyond U+10FFFF",
       "\xF4\x90\x80\x80",
       {Step::more, Step::more, Step::more, Step::refused},
       std::nullopt},
      {"a byte UTF-8 never uses", "\xF8", {Step::refused}, std::nullopt},
      {"a stray continuation", "\x80", {Step::refused}, std::nullopt},
      {"a bad continuation", "\xC3\x28", {Step::more, Step::interrupted}, std::nullopt},
      {"a lead byte where a continuation belongs",
       "\xE2\xC3",
       {Step::more, Step::interrupted},
       std::nullopt},
  };
  for (const DecodeCase& decode_case : cases) {
    SCOPED_TRACE(decode_case.name);
    Utf8Decoder decoder;
    std::vector<Step> steps;
    for (const char byte : decode_case.bytes) {
      steps.push_back(decoder.feed(static_cast<std::uint8_t>(byte)));
    }
    EXPECT_EQ(steps, decode_case.steps);
    if (decode_case.character) {
      EXPECT_EQ(decoder.character(), *decode_case.character);
    }
  }
}

TEST(Utf8Decoder, StartsAfreshAfterADroppedCharacter) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Step::more);
  // The interrupting byte ends the unfinished character but is not itself taken, so a caller has
  // to feed it again to get its character.
  EXPECT_EQ(decoder.feed('x'), Step::interrupted);
  EXPECT_EQ(decoder.feed('x'), Step::character);
  EXPECT_EQ(decoder.character(), U'x');
}

std::vector<char32_t> characters_of(std::string_view text) {
  std::vector<char32_t> characters;
  // The loop tests whether there is a character, not its value, so a U+0000 would not end it. Each
  // call shortens the local view.
  while (const std::optional<char32_t> character = take_utf8_character(text)) {
    characters.push_back(character.value());
  }
  // Holds for broken text too: the decoder must empty the view rather than leave the bad bytes in
  // it.
  EXPECT_TRUE(text.empty());
  return characters;
}

TEST(Utf8Text, GivesItsCharactersInTurnAndDropsTheRestWhereItBreaks) {
  EXPECT_EQ(characters_of("a\xC3\xA9\xE2\x82\xAC"),
            (std::vector<char32_t>{U'a', U'\u00E9', U'\u20AC'}));
  // The literal is split because a hexadecimal escape takes as many digits as follow, and b is
  // one: unsplit, \x28b would be a single escape.
  EXPECT_EQ(characters_of("a\xC3\x28"
                          "b"),
            (std::vector<char32_t>{U'a'}));
  EXPECT_EQ(characters_of("a\xED\xA0\x80"
                          "b"),
            (std::vector<char32_t>{U'a'}));
  // The text ends one byte short of a three-byte character, which yields nothing.
  EXPECT_EQ(characters_of("a\xE2\x82"), (std::vector<char32_t>{U'a'}));
}

}  // namespace
}  // namespace zorvane

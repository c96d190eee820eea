/*
 * Checks make_for_key from both sides: twelve letters, six makes in both cases, must each give
 * their make, and a sample of other characters, control codes and the null character among them,
 * must give none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "flow/program.hpp"

namespace zorvane {
namespace {

TEST(KeyTable, EachMakeLetterInEitherCaseNamesItsMake) {
  const std::vector<std::pair<char, Manufacturer>> cases = {
      {'P', Manufacturer::Panasonic},   {'p', Manufacturer::Panasonic},
      {'M', Manufacturer::Motorola},    {'m', Manufacturer::Motorola},
      {'N', Manufacturer::NokiaMobira}, {'n', Manufacturer::NokiaMobira},
      {'I', Manufacturer::Mitsubishi},  {'i', Manufacturer::Mitsubishi},
      {'E', Manufacturer::Nec},         {'e', Manufacturer::Nec},
      {'T', Manufacturer::Technophone}, {'t', Manufacturer::Technophone},
  };
  for (const auto& [key, make] : cases) {
    EXPECT_EQ(make_for_key(key), make) << key;
  }
}

TEST(KeyTable, QuitAndEveryOtherCharacterNameNoMake) {
  for (const char key : {'Q', 'q', 'A', 'z', '1', ' ', '\r', '\x1b', '\x03', '\0'}) {
    // Shown as a number because some of these characters do not print: a failure on '\x1b' reads
    // 27.
    EXPECT_EQ(make_for_key(key), std::nullopt) << int{key};
  }
}

}  // namespace
}  // namespace zorvane

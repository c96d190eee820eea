// A line that comes in a flood: the first time at once, then the count of the times in between,
// at most once an interval, and none of them lost.
#include <gtest/gtest.h>

#include <chrono>

#include "server/line_flood.hpp"

namespace zorvane::server {
namespace {

using std::chrono::milliseconds;

TEST(LineFlood, TheFirstTimeIsSaidAtOnceAndTheTimesWithinASecondAreCountedForOneLine) {
  LineFlood flood(std::chrono::seconds{1});
  const LineFlood::Clock::time_point start{};
  EXPECT_TRUE(flood.say_now(start));
  EXPECT_EQ(flood.counted_due(), std::nullopt) << "nothing counted yet";
  EXPECT_FALSE(flood.say_now(start + milliseconds(1)));
  EXPECT_FALSE(flood.say_now(start + milliseconds(999)));
  EXPECT_EQ(flood.counted_due(), start + milliseconds(1000));
  // Past the second, counted times wait for their line rather than being said one by one.
  EXPECT_FALSE(flood.say_now(start + milliseconds(1000)));
  EXPECT_EQ(flood.take_counted(start + milliseconds(1001)), 3);
  EXPECT_EQ(flood.counted_due(), std::nullopt);
  // The next second counts from that line.
  EXPECT_FALSE(flood.say_now(start + milliseconds(1500)));
  EXPECT_EQ(flood.counted_due(), start + milliseconds(2001));
  EXPECT_EQ(flood.take_counted(start + milliseconds(2001)), 1);
  // After a quiet second, the next time is said at once again.
  EXPECT_FALSE(flood.say_now(start + milliseconds(2500)));
  EXPECT_EQ(flood.take_counted(start + milliseconds(3001)), 1);
  EXPECT_TRUE(flood.say_now(start + milliseconds(4001)));
}

}  // namespace
}  // namespace zorvane::server

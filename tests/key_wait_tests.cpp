// The real platforms' one wait, on a platform whose clock moves only when the wait sleeps: what
// it sleeps for, when it shows a blink change, what it hands over; and its inbox for key-downs
// from another thread on the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "console/key_down_inbox.hpp"
#include "console/key_wait.hpp"
#include "console/steady_clock.hpp"

namespace zorvane {
namespace {

constexpr TimerCycles half_period = BlinkTimer::half_period;
// What one look without sleeping costs on the stand-in's clock.
constexpr TimerCycles look{100};

// Starts at zero, so an instant in these tests reads as the time passed since the test began.
class HandClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override { return now_; }
  void move_to(Instant at) { now_ = at; }

 private:
  Instant now_{0};
};

struct Arrival {
  Instant at;
  KeyDown key_down;
};

// Sleeps by moving the clock: to the end of the span plus a lateness, or to the next arrival if
// that comes first.
class SleepingStandIn final : public WaitPlatform {
 public:
  SleepingStandIn(HandClock& clock, KeyWait& wait) : clock_(clock), wait_(wait) {}

  void take_arrived() override {
    // An arrival due exactly now counts as arrived. next_ moves past each one handed over, so none
    // is delivered twice.
    while (next_ < arrivals.size() && arrivals[next_].at <= clock_.now()) {
      wait_.arrive(arrivals[next_].key_down);
      ++next_;
    }
  }
  [[nodiscard]] std::optional<Instant> own_wake() const override { return own_moment; }
  void sleep(const Sleep& sleep) override {
    sleeps.push_back(sleep);
    const Instant now = clock_.now();
    // Even a sleep of zero span moves the clock by one look; without that, a wait that watches its
    // deadline by polling would never reach it.
    Instant until = now + look;
    if (sleep.span && *sleep.span > TimerCycles::zero()) {
      until = now + *sleep.span + lateness;
    } else if (!sleep.span) {
      // A sleep without a span ends at the next arrival. With none left the clock still moves on,
      // by 1000 ticks, as nothing else would end it.
      until = next_ < arrivals.size() ? arrivals[next_].at : now + Ticks{1000};
    }
    if (next_ < arrivals.size()) {
      // An arrival cuts the sleep short: from 0 with a span of 10 ticks and a key at tick 3, the
      // clock stops at 3. The max keeps an arrival already past from turning the clock back.
      until = std::min(until, std::max(now, arrivals[next_].at));
    }
    clock_.move_to(until);
  }
  void show_blink_phase() override { blink_shows.push_back(clock_.now()); }

  // A test sets the arrivals, the platform's own moment and the lateness before it waits, and
  // reads the recorded sleeps and blink changes afterwards.
  std::vector<Arrival> arrivals;
  std::optional<Instant> own_moment;
  TimerCycles lateness{0};
  std::vector<Sleep> sleeps;
  std::vector<Instant> blink_shows;

 private:
  HandClock& clock_;
  KeyWait& wait_;
  std::size_t next_ = 0;
};

struct KeyWaitTest : ::testing::Test {
  // The order of these members matters: the wait is built on the clock, and the platform on both.
  HandClock clock;
  KeyWait wait{clock};
  SleepingStandIn platform{clock, wait};

  std::optional<KeyDown> next(const Wait& asked) { return wait.next_key_down(asked, platform); }
};

Wait pause_until(Instant deadline) { return Wait{WaitPurpose::pause, deadline, 0}; }

Cells blinking_picture() {
  Cells cells;
  cells.at(1, 1) = Cell{'W', static_cast<std::uint8_t>(0x07 | attribute_bits::blink)};
  return cells;
}

const KeyDown key_a = KeyDown::of(KeyEvent{'a', 30});

TEST_F(KeyWaitTest, SleepsToTheLastStretchOfADeadlineAndWatchesThatWithoutSleeping) {
  const Instant deadline = Ticks{10};
  EXPECT_EQ(next(pause_until(deadline)), std::nullopt);
  // Not an exact match, because the clock moves in looks of 100 cycles during the watch and can
  // step over the deadline.
  EXPECT_GE(clock.now(), deadline);
  // At least one look has to follow the first sleep, or the loop below would check nothing.
  ASSERT_GE(platform.sleeps.size(), 2U);
  EXPECT_EQ(platform.sleeps.front(), (Sleep{deadline - deadline_watch, WakeFor::deadline}));
  for (std::size_t index = 1; index < platform.sleeps.size(); ++index) {
    EXPECT_EQ(platform.sleeps[index], (Sleep{TimerCycles::zero(), WakeFor::deadline}))
        << "sleep " << index;
  }
}

TEST_F(KeyWaitTest, ShowsABlinkChangeThatFellDueEvenWhenTheSleepOverranTheDeadline) {
  wait.picture_shown(blinking_picture());
  // The first sleep is asked to end at the half period but ends a whole half period late, at twice
  // that, which is already past the deadline set below. The change that fell due must still be
  // shown before the wait returns.
  platform.lateness = half_period;
  const Instant deadline = half_period + deadline_watch * 4;
  EXPECT_EQ(next(pause_until(deadline)), std::nullopt);
  EXPECT_EQ(platform.sleeps.front(), (Sleep{half_period, WakeFor::other}));
  ASSERT_EQ(platform.blink_shows.size(), 1U);
  EXPECT_GT(platform.blink_shows.front(), deadline);
  EXPECT_EQ(wait.blink_phase(), BlinkPhase::hidden);
}

TEST_F(KeyWaitTest, NeverBlinksAPictureThatStoppedBlinking) {
  wait.picture_shown(blinking_picture());
  wait.blink_stopped();
  EXPECT_EQ(next(pause_until(Ticks{20})), std::nullopt);
  EXPECT_TRUE(platform.blink_shows.empty());
  // With blinking stopped, the first sleep is planned for the deadline alone.
  EXPECT_EQ(platform.sleeps.front(), (Sleep{Ticks{20} - deadline_watch, WakeFor::deadline}));
}

TEST_F(KeyWaitTest, HandsOverTheKeyDownThatEndsItsSleepAndOnAPollOnlyWhatHasArrived) {
  platform.arrivals = {{Ticks{3}, key_a}};
  // The clock stands at 0 and the key is due at tick 3, so the poll finds nothing, and it must not
  // sleep to get it.
  EXPECT_EQ(next(Wait{WaitPurpose::poll, clock.now(), 0}), std::nullopt);
  EXPECT_TRUE(platform.sleeps.empty());
  EXPECT_EQ(next(Wait{WaitPurpose::key_event, std::nullopt, 0}), key_a);
  // With neither a deadline nor a blink to wake for, the sleep has no span, and the key alone ends
  // it.
  EXPECT_EQ(platform.sleeps, (std::vector<Sleep>{Sleep{std::nullopt, WakeFor::other}}));
  EXPECT_EQ(clock.now(), Ticks{3});
}

TEST_F(KeyWaitTest, WakesForThePlatformsOwnMomentWithoutWatchingIt) {
  // The key arrives at the platform's own moment, so it ends the wait right after that one sleep.
  // The span is the full 5000 cycles: nothing is held back for watching, as it is before a
  // deadline.
  platform.own_moment = Instant{5000};
  platform.arrivals = {{Instant{5000}, key_a}};
  EXPECT_EQ(next(pause_until(Ticks{10})), key_a);
  EXPECT_EQ(platform.sleeps, (std::vector<Sleep>{Sleep{TimerCycles{5000}, WakeFor::other}}));
}

KeyDown typed(int number) {
  // Neighbouring numbers give different letters, which makes a lost or swapped key show. They
  // repeat after 26: 0 and 26 are both 'a'.
  return KeyDown::of(KeyEvent{static_cast<std::uint8_t>('a' + number % 26), 0});
}

TEST(ArrivedKeyDowns, LosesTheKeysOfABurstThatFindItFullButNeverItsBreak) {
  ArrivedKeyDowns arrived;
  // Has to be more than the capacity, so that the queue is full well before the break comes.
  constexpr int burst = 300;
  for (int number = 0; number < burst; ++number) {
    arrived.push(typed(number));
  }
  arrived.push(KeyDown::ctrl_break());
  arrived.push(typed(burst));
  std::vector<KeyDown> taken;
  while (const std::optional<KeyDown> key_down = arrived.pop()) {
    taken.push_back(*key_down);
  }
  ASSERT_EQ(taken.size(), ArrivedKeyDowns::capacity);
  // The last place is left out because the break has taken it from the key that was there; the key
  // pushed after the break is lost like the rest of the burst.
  for (std::size_t place = 0; place + 1 < taken.size(); ++place) {
    EXPECT_EQ(taken[place], typed(static_cast<int>(place))) << "place " << place;
  }
  EXPECT_EQ(taken.back(), KeyDown::ctrl_break());
}

TEST(ArrivedKeyDowns, KeepsTheOrderOfTheRestWhenABreakTakesAKeysPlace) {
  ArrivedKeyDowns arrived;
  for (std::size_t place = 0; place < ArrivedKeyDowns::capacity; ++place) {
    // Fills the queue exactly, with a break in the last place, so that the next break finds no key
    // there to replace.
    arrived.push(place + 1 == ArrivedKeyDowns::capacity ? KeyDown::ctrl_break()
                                                        : typed(static_cast<int>(place)));
  }
  arrived.push(KeyDown::ctrl_break());
  std::vector<KeyDown> last_three;
  while (const std::optional<KeyDown> key_down = arrived.pop()) {
    last_three.push_back(*key_down);
    if (last_three.size() > 3) {
      last_three.erase(last_three.begin());
    }
  }
  // The second break costs the last key, not the earlier break. With a capacity of 8, say, the
  // queue holds keys 0 to 6 and a break; key 6 goes, and key 5 and two breaks are left at the end.
  const int before_last = static_cast<int>(ArrivedKeyDowns::capacity) - 3;
  EXPECT_EQ(last_three, (std::vector<KeyDown>{typed(before_last), KeyDown::ctrl_break(),
                                              KeyDown::ctrl_break()}));
}

// Thrown through the wait when the inbox says it has closed, as a session ends its program.
struct InboxClosed {};

// The inbox's platform: key-downs from another thread, a condition variable's sleep.
class InboxStandIn final : public WaitPlatform {
 public:
  explicit InboxStandIn(KeyWait& wait, KeyDownInbox::Seam seam = {})
      : inbox(std::move(seam)), wait_(wait) {}

  void take_arrived() override {
    if (!inbox.take_into(wait_)) {
      throw InboxClosed{};
    }
  }
  [[nodiscard]] std::optional<Instant> own_wake() const override { return std::nullopt; }
  void sleep(const Sleep& sleep) override {
    if (!asleep_told_) {
      asleep_told_ = true;
      asleep.set_value();
    }
    inbox.sleep(sleep);
  }
  void show_blink_phase() override {}

  KeyDownInbox inbox;
  std::promise<void> asleep;

 private:
  KeyWait& wait_;
  bool asleep_told_ = false;
};

// Far beyond anything the machine's load could make of a wake-up: a sleep this long ends at its
// span only when nothing woke it.
constexpr TimerCycles long_sleep{20 * timer_hz};

// Whether a sleep of the inbox lasted its whole span.
bool slept_through(KeyDownInbox& inbox) {
  // Started just before the sleep and compared with the span itself, so its reading is taken as
  // the time slept.
  const SteadyClock clock;
  inbox.sleep(Sleep{long_sleep, WakeFor::other});
  return clock.now() >= Instant{long_sleep};
}

TEST(KeyDownInbox, AKeyDownPushedFromAnotherThreadEndsTheWaitsSleep) {
  const SteadyClock clock;
  KeyWait wait(clock);
  InboxStandIn platform(wait);
  std::future<void> asleep = platform.asleep.get_future();
  // Holds the push back until the wait is about to sleep, so the key cannot already be there at
  // its first look. The push may still come just before the inbox sleeps, and must end that sleep
  // too.
  std::thread pusher([&platform, &asleep] {
    asleep.wait();
    platform.inbox.push(key_a);
  });
  // The deadline makes a lost wake-up end in a failed comparison after 20 seconds, not in a test
  // that hangs.
  const std::optional<KeyDown> taken =
      wait.next_key_down(Wait{WaitPurpose::key_event, Instant{long_sleep}, 0}, platform);
  pusher.join();
  EXPECT_EQ(taken, key_a);
}

TEST(KeyDownInbox, APushOrAWakeBeforeTheSleepKeepsItFromSleeping) {
  KeyDownInbox inbox;
  inbox.push(key_a);
  EXPECT_FALSE(slept_through(inbox));
  const SteadyClock clock;
  KeyWait wait(clock);
  EXPECT_TRUE(inbox.take_into(wait));
  std::thread waker([&inbox] { inbox.wake(); });
  waker.join();
  EXPECT_FALSE(slept_through(inbox));
}

TEST(KeyDownInbox, OnceClosedEveryTakeSaysSoAndNoSleepBegins) {
  KeyDownInbox inbox;
  std::thread closer([&inbox] { inbox.close(); });
  closer.join();
  const SteadyClock clock;
  KeyWait wait(clock);
  for (int round = 0; round < 3; ++round) {
    EXPECT_FALSE(inbox.take_into(wait)) << round;
    EXPECT_FALSE(slept_through(inbox)) << round;
  }
}

// The other thread closes the inbox at each moment the waiting thread is between two of the
// inbox's locks, in a wait with no deadline and nothing blinking: the wait still ends.
TEST(KeyDownInbox, ACloseThatLandsBetweenTheWaitsLooksEndsTheWait) {
  for (const KeyDownInbox::Moment moment :
       {KeyDownInbox::Moment::before_take, KeyDownInbox::Moment::before_sleep}) {
    KeyDownInbox* landing = nullptr;
    bool landed = false;
    const SteadyClock clock;
    KeyWait wait(clock);
    InboxStandIn platform(wait, [&](KeyDownInbox::Moment now) {
      if (now == moment && !landed) {
        landed = true;
        std::thread closer([landing] { landing->close(); });
        closer.join();
      }
    });
    landing = &platform.inbox;
    std::future<bool> ended = std::async(std::launch::async, [&] {
      try {
        wait.next_key_down(Wait{WaitPurpose::key_event, std::nullopt, 0}, platform);
      } catch (const InboxClosed&) {
        return true;
      }
      return false;
    });
    if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the close was lost and the wait sleeps on";
      platform.inbox.push(key_a);
    }
    EXPECT_TRUE(ended.get()) << "the wait ended by the close";
    EXPECT_TRUE(landed);
  }
}

}  // namespace
}  // namespace zorvane

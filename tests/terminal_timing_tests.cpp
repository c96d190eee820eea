/*
 * Drives the blink timer and the modifier watch with made-up instants and shift states, so no test
 * waits on a real clock or keyboard. The timer is told of each picture shown and then asked
 * whether a toggle is due, and the tests read its phase and next deadline in between. The watch
 * compares each shift state with the one before it, from its start to its stop.
 */
#include <gtest/gtest.h>

#include "console/blink.hpp"
#include "console/terminal/modifier_watch.hpp"

namespace zorvane::terminal {
namespace {

constexpr Instant at(std::int64_t cycles) { return Instant{cycles}; }
constexpr TimerCycles half = BlinkTimer::half_period;

TEST(TerminalBlinkTimer, HasNoTimerWhileNothingBlinks) {
  BlinkTimer timer;
  timer.picture_shown(Blinking::none, at(0));
  EXPECT_FALSE(timer.next_toggle().has_value());
  EXPECT_FALSE(timer.toggle_if_due(at(timer_hz * 100)));
  EXPECT_EQ(timer.phase(), BlinkPhase::shown);
}

TEST(TerminalBlinkTimer, TogglesAboutTwiceASecond) {
  EXPECT_NEAR(static_cast<double>(half.count()) / timer_hz, 0.27, 0.01);
  BlinkTimer timer;
  timer.picture_shown(Blinking::some_cells, at(1000));
  EXPECT_EQ(timer.next_toggle(), at(1000) + half);
  EXPECT_FALSE(timer.toggle_if_due(at(1000) + half - TimerCycles{1}));
  EXPECT_TRUE(timer.toggle_if_due(at(1000) + half));
  EXPECT_EQ(timer.phase(), BlinkPhase::hidden);
  EXPECT_TRUE(timer.toggle_if_due(at(1000) + 2 * half));
  EXPECT_EQ(timer.phase(), BlinkPhase::shown);
  EXPECT_EQ(timer.next_toggle(), at(1000) + 3 * half);
}

TEST(TerminalBlinkTimer, KeepsItsRhythmAcrossPicturesThatBlinkAndStopsWithThem) {
  BlinkTimer timer;
  timer.picture_shown(Blinking::some_cells, at(0));
  timer.toggle_if_due(at(0) + half);
  timer.picture_shown(Blinking::some_cells, at(0) + half + TimerCycles{5});
  // The second blinking picture comes five cycles after the toggle, yet it neither brings the
  // hidden cells back nor restarts the half period: the deadline stays at 2 * half instead of
  // moving to 2 * half + 5.
  EXPECT_EQ(timer.phase(), BlinkPhase::hidden);
  EXPECT_EQ(timer.next_toggle(), at(0) + 2 * half);
  timer.picture_shown(Blinking::none, at(0) + half + TimerCycles{6});
  EXPECT_FALSE(timer.next_toggle().has_value());
  EXPECT_EQ(timer.phase(), BlinkPhase::shown);
}

TEST(TerminalBlinkTimer, TakesOneToggleAtATimeWhenWokenLate) {
  BlinkTimer timer;
  timer.picture_shown(Blinking::some_cells, at(0));
  const Instant late = at(0) + 10 * half + TimerCycles{3};
  EXPECT_TRUE(timer.toggle_if_due(late));
  EXPECT_FALSE(timer.toggle_if_due(late));
  // Ten half periods have gone by, but one toggle is taken and the other nine are dropped. The
  // next is counted from the late waking, at 11 half periods and 3 cycles.
  EXPECT_EQ(timer.next_toggle(), late + half);
}

TEST(TerminalModifierWatch, SeesModifierPressesAndLockChanges) {
  constexpr std::uint8_t shift = 0x01;
  constexpr std::uint8_t ctrl = 0x04;
  // The same value as ctrl, but it goes in the second field of the state, so the two never mix.
  constexpr std::uint8_t caps_lock = 0x04;
  ModifierWatch watch;
  // Before start there is no earlier state to compare with, so a held Shift is no press.
  EXPECT_FALSE(watch.key_went_down(ConsoleShiftState{shift, 0}));
  watch.start(ConsoleShiftState{0, 0});
  EXPECT_FALSE(watch.key_went_down(ConsoleShiftState{0, 0}));
  EXPECT_TRUE(watch.key_went_down(ConsoleShiftState{shift, 0}));
  EXPECT_FALSE(watch.key_went_down(ConsoleShiftState{shift, 0}));
  EXPECT_TRUE(watch.key_went_down(ConsoleShiftState{shift | ctrl, 0}));
  EXPECT_FALSE(watch.key_went_down(ConsoleShiftState{0, 0}));
  EXPECT_TRUE(watch.key_went_down(ConsoleShiftState{0, caps_lock}));
  // A lock bit that clears still means its key was pressed, while a modifier bit that clears is a
  // release.
  EXPECT_TRUE(watch.key_went_down(ConsoleShiftState{0, 0}));
  watch.stop();
  EXPECT_FALSE(watch.key_went_down(ConsoleShiftState{shift, 0}));
}

}  // namespace
}  // namespace zorvane::terminal

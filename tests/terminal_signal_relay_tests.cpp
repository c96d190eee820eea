// The signals as the wait loop takes them: what came, in an order that matters only for stops.
#include <gtest/gtest.h>

#include <csignal>

#include "console/terminal/signal_relay.hpp"

namespace zorvane::terminal {
namespace {

TEST(SignalRelay, TakesEverySignalOnceAndTheFirstEndingOne) {
  const auto relay = SignalRelay::install();
  ASSERT_TRUE(relay);
  for (const int signal_number : {SIGINT, SIGWINCH, SIGINT, SIGTERM, SIGHUP}) {
    raise(signal_number);
  }
  const PendingSignals taken = relay->take();
  EXPECT_EQ(taken.interrupts, 2);
  EXPECT_TRUE(taken.resized);
  EXPECT_EQ(taken.ending_signal, SIGTERM);
  EXPECT_FALSE(relay->take().any());
}

// A SIGCONT cancels a stop asked before it, as the kernel cancels a pending stop; a stop asked
// after it still stands. The same holds across signals kept from one take to the next.
TEST(SignalRelay, LetsAContinueCancelOnlyTheStopsBeforeIt) {
  const auto relay = SignalRelay::install();
  ASSERT_TRUE(relay);
  raise(SIGTSTP);
  raise(SIGCONT);
  const PendingSignals stop_then_continue = relay->take();
  EXPECT_TRUE(stop_then_continue.continued);
  EXPECT_FALSE(stop_then_continue.stop_asked);

  raise(SIGCONT);
  raise(SIGTSTP);
  const PendingSignals continue_then_stop = relay->take();
  EXPECT_TRUE(continue_then_stop.continued);
  EXPECT_TRUE(continue_then_stop.stop_asked);

  PendingSignals kept;
  kept.add(PendingSignals{0, false, true, false, 0});
  kept.add(PendingSignals{0, true, false, true, 0});
  EXPECT_FALSE(kept.stop_asked);
  EXPECT_TRUE(kept.continued);
  EXPECT_TRUE(kept.resized);
  kept.add(PendingSignals{1, false, true, false, SIGQUIT});
  EXPECT_TRUE(kept.stop_asked);
  EXPECT_EQ(kept.interrupts, 1);
  EXPECT_EQ(kept.ending_signal, SIGQUIT);
}

}  // namespace
}  // namespace zorvane::terminal

/*
 * Tests Countdown: its states, how millisecond ticks become whole seconds, and its status texts.
 */
#include "checker/countdown.h"

#include <gtest/gtest.h>

namespace ql::checker {
namespace {

// The interval is in minutes, so 2 gives 120 seconds. Seconds count from the last tick's
// millisecond time: the start follows the tick at 5000, so 5900 is still the same second and 6000
// takes one off. Ticks while paused move that reference time without counting. After the paused
// tick at 60000, the tick at 178000 is 118 seconds later, and 119 - 118 leaves 1.
TEST(Countdown, StatesAndTicks) {
  Countdown c(2);
  EXPECT_EQ(c.state(), CountdownState::Stopped);
  EXPECT_FALSE(c.tick(5000));  // stopped: time passes, nothing runs
  c.start();
  EXPECT_EQ(c.state(), CountdownState::Running);
  EXPECT_EQ(c.remaining(), 120);
  EXPECT_FALSE(c.tick(5900));  // still the same whole second as before the start
  EXPECT_EQ(c.remaining(), 120);
  EXPECT_FALSE(c.tick(6000));
  EXPECT_EQ(c.remaining(), 119);
  EXPECT_FALSE(c.tick(6100));
  EXPECT_EQ(c.remaining(), 119);
  c.togglePause();
  EXPECT_EQ(c.state(), CountdownState::Paused);
  EXPECT_FALSE(c.tick(60000));
  EXPECT_EQ(c.remaining(), 119);
  c.togglePause();
  EXPECT_EQ(c.state(), CountdownState::Running);
  EXPECT_FALSE(c.tick(178000));
  EXPECT_EQ(c.remaining(), 1);
  // Reaching zero returns true once and leaves the countdown in Checking until it is started
  // again.
  EXPECT_TRUE(c.tick(179000));
  EXPECT_EQ(c.state(), CountdownState::Checking);
  EXPECT_FALSE(c.tick(190000));  // fires once
  c.togglePause();               // no pause while checking
  EXPECT_EQ(c.state(), CountdownState::Checking);
  // start with an argument sets that many seconds instead of the whole interval, and reset gives
  // the whole interval back.
  c.start(7);
  EXPECT_EQ(c.remaining(), 7);
  c.stop();
  EXPECT_EQ(c.state(), CountdownState::Stopped);
  c.reset();
  EXPECT_EQ(c.remaining(), 120);
}

// Ticks run every 100 seconds over one hour, and none of them may start a check.
TEST(Countdown, IntervalZeroIsDisabledAndNeverChecks) {
  Countdown c(0);
  c.start();
  EXPECT_EQ(c.state(), CountdownState::Stopped);
  for (std::uint64_t ms = 0; ms < 3600000; ms += 100000) EXPECT_FALSE(c.tick(ms));
  EXPECT_EQ(intervalText(0), "(Deaktiviert)");
  EXPECT_EQ(countdownText(c), "");
}

TEST(Countdown, StatusTexts) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{300, "05:00"}, {59, "00:59"}, {3600, "01:00:00"}, {30000, "08:20:00"}, {0, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(remainingTimeText(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(intervalText(5), "Alle 5 Minuten");
  Countdown c(5);
  c.start();
  EXPECT_EQ(countdownText(c), "Countdown: 05:00");
  c.togglePause();
  // A paused countdown shows the same text as a running one.
  EXPECT_EQ(countdownText(c), "Countdown: 05:00");
  c.stop();
  EXPECT_EQ(countdownText(c), "");
}

}  // namespace
}  // namespace ql::checker

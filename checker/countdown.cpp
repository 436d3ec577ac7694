/*
 * Holds the countdown to the next automatic check as a state machine of Stopped, Running, Paused
 * and Checking, advanced by whole seconds derived from the tick's millisecond time, and formats
 * the status bar's interval and countdown texts from it.
 */
#include "checker/countdown.h"

#include <cstdio>

#include "checker/pingla_texts.h"

namespace ql::checker {

void Countdown::start(int seconds) {
  if (disabled()) {
    state_ = CountdownState::Stopped;
    return;
  }
  // A seconds value of 0 or less takes the full interval, e.g. interval 5 gives 300.
  remaining_ = seconds > 0 ? seconds : interval_ * 60;
  state_ = CountdownState::Running;
}

void Countdown::togglePause() {
  if (state_ == CountdownState::Running)
    state_ = CountdownState::Paused;
  else if (state_ == CountdownState::Paused)
    state_ = CountdownState::Running;
}

bool Countdown::tick(std::uint64_t msSinceTimerStart) {
  const std::uint64_t seconds = msSinceTimerStart / 1000;
  // seenSeconds_ advances on every tick, paused or not, so time spent paused is never subtracted
  // later.
  const int passed = static_cast<int>(seconds - seenSeconds_);
  seenSeconds_ = seconds;
  if (state_ != CountdownState::Running || passed <= 0) return false;
  remaining_ -= passed;
  if (remaining_ > 0) return false;
  remaining_ = 0;
  state_ = CountdownState::Checking;
  return true;
}

std::string intervalText(int minutes) {
  if (minutes <= 0) return pinglaText(kDisabled);
  return pinglaTexts().text(kEveryMinutes, std::to_string(minutes));
}

std::string remainingTimeText(int seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::string t = buf;
  // E.g. 7385 gives 02:03:05, while 65 gives 00:01:05, shown as 01:05.
  if (t.compare(0, 3, "00:") == 0) t.erase(0, 3);
  return t;
}

std::string countdownText(const Countdown& c) {
  if (c.disabled() || c.state() == CountdownState::Stopped || c.state() == CountdownState::Checking) return {};
  return pinglaText(kCountdown) + " " + remainingTimeText(c.remaining());
}

}  // namespace ql::checker

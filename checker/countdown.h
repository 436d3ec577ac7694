#pragma once
// The countdown to the next automatic check, driven by a 100 ms tick that passes the time since
// the tick timer started; and the status bar's texts of interval and remaining time.
#include <cstdint>
#include <string>

namespace ql::checker {

enum class CountdownState { Stopped = 0, Running = 1, Paused = 2, Checking = 3 };

class Countdown {
 public:
  explicit Countdown(int intervalMinutes = 5) : interval_(intervalMinutes) {}
  void setInterval(int minutes) { interval_ = minutes; }
  int interval() const { return interval_; }
  bool disabled() const { return interval_ <= 0; }

  // Full interval, or `seconds` when given (the dial-up retry). Nothing runs with interval 0.
  void start(int seconds = 0);
  void togglePause();
  void stop() { state_ = CountdownState::Stopped; }
  void reset() { start(); }

  // The tick: true when the countdown reached 0 now (the state is then Checking).
  bool tick(std::uint64_t msSinceTimerStart);

  CountdownState state() const { return state_; }
  int remaining() const { return remaining_; }

 private:
  int interval_;
  CountdownState state_ = CountdownState::Stopped;
  int remaining_ = 0;
  std::uint64_t seenSeconds_ = 0;
};

// Panel 0: "Alle %1 Minuten" or "(Deaktiviert)".
std::string intervalText(int minutes);
// Panel 1: "Countdown: " and the time, without a leading "00:" hour; empty when stopped.
std::string countdownText(const Countdown& c);
// "hh:mm:ss" with a leading "00:" removed.
std::string remainingTimeText(int seconds);

}  // namespace ql::checker

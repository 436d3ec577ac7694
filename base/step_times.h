#pragma once
// Where a run's time goes, for the benchmarks. The steps of a run are timed with StepTimer; a
// timer inside another one pauses it, so that each step holds only its own time. A module writes
// the sums at its end when the environment variable QL_STEP_TIMES names a file; without it the
// timers read no clock (under Wine every reading is a call into the system). Natively perf gives
// the same picture; under Wine it cannot see into the program.
#include <chrono>
#include <string>

namespace ql {

enum class Step { Network, Messages, Notifications, TempFile, Import, Register, QueueFiles, kCount };

class StepTimer {
 public:
  explicit StepTimer(Step step);
  ~StepTimer();
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

 private:
  Step step_;
  StepTimer* outer_;
  bool timing_;
};

// Timing on or off, whatever QL_STEP_TIMES says (for tests).
void setStepTiming(bool on);

// One line a step, "name seconds calls", and a last line "total seconds" since the program started.
std::string stepTimesText();
// Writes stepTimesText() to the file named by QL_STEP_TIMES; nothing when it is not set.
void writeStepTimesIfAsked();

}  // namespace ql

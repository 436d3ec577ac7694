#include "base/step_times.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/files.h"

namespace ql {
namespace {

using Clock = std::chrono::steady_clock;

struct Sums {
  std::array<Clock::duration, static_cast<int>(Step::kCount)> time{};
  std::array<long, static_cast<int>(Step::kCount)> calls{};
};

const Clock::time_point programStart = Clock::now();
Sums sums;
StepTimer* running = nullptr;
Clock::time_point since;

int timingState = -1;  // -1: not yet looked up
bool timing() {
  if (timingState < 0) {
    const char* path = std::getenv("QL_STEP_TIMES");
    timingState = path && *path ? 1 : 0;
  }
  return timingState == 1;
}

void charge(Step step, Clock::time_point now) { sums.time[static_cast<int>(step)] += now - since; }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

void setStepTiming(bool on) { timingState = on ? 1 : 0; }

StepTimer::StepTimer(Step step) : step_(step), outer_(running), timing_(timing()) {
  if (!timing_) return;
  const auto now = Clock::now();
  if (outer_) charge(outer_->step_, now);
  ++sums.calls[static_cast<int>(step)];
  running = this;
  since = now;
}

StepTimer::~StepTimer() {
  if (!timing_) return;
  const auto now = Clock::now();
  charge(step_, now);
  running = outer_;
  since = now;
}

std::string stepTimesText() {
  static const char* const names[] = {"network", "messages", "notifications", "tempfile", "import", "register", "queuefiles"};
  std::string out;
  char line[96];
  for (int i = 0; i < static_cast<int>(Step::kCount); ++i) {
    std::snprintf(line, sizeof line, "%s %.6f %ld\n", names[i], seconds(sums.time[i]), sums.calls[i]);
    out += line;
  }
  std::snprintf(line, sizeof line, "total %.6f\n", seconds(Clock::now() - programStart));
  return out + line;
}

void writeStepTimesIfAsked() {
  const char* path = std::getenv("QL_STEP_TIMES");
  if (path && *path) writeWholeFile(path, stepTimesText());
}

}  // namespace ql

#include "base/step_times.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

namespace {

struct Sum {
  double seconds = 0;
  long calls = 0;
};

std::map<std::string, Sum> readSums() {
  std::map<std::string, Sum> out;
  std::istringstream in(ql::stepTimesText());
  std::string name;
  while (in >> name) {
    Sum s;
    in >> s.seconds;
    if (name != "total") in >> s.calls;
    out[name] = s;
  }
  return out;
}

// A step inside another one is charged to itself alone: a breakdown adding both would count the
// inner time twice and show the outer step as the slow one.
TEST(StepTimes, AnInnerStepPausesTheOuterOneAndOnlyTimedStepsCount) {
  ql::setStepTiming(true);
  const auto before = readSums();
  {
    ql::StepTimer outer(ql::Step::Import);
    for (int i = 0; i < 2; ++i) {
      ql::StepTimer inner(ql::Step::Register);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  const auto after = readSums();
  EXPECT_GE(after.at("register").seconds - before.at("register").seconds, 0.06);
  EXPECT_LT(after.at("import").seconds - before.at("import").seconds, 0.03);
  EXPECT_EQ(after.at("register").calls - before.at("register").calls, 2);
  EXPECT_EQ(after.at("import").calls - before.at("import").calls, 1);
  EXPECT_GE(after.at("total").seconds, after.at("register").seconds);

  ql::setStepTiming(false);  // as in a run without QL_STEP_TIMES: no clock is read, nothing counts
  { ql::StepTimer off(ql::Step::Register); }
  EXPECT_EQ(readSums().at("register").calls, after.at("register").calls);
}

}  // namespace

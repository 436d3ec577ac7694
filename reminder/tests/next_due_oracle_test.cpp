// The next due time of every rule kind against Python's datetime and dateutil.relativedelta,
// computed from the same now and rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "reminder/calendar.h"
#include "reminder/due_rules.h"

namespace ql::reminder {
namespace {

struct Case {
  std::string now;
  Rule rule;
};

Rule yearly(int month, int day, int hour, int minute, int second = 0) {
  Rule r;
  r.yearly = true;
  r.month = month;
  r.day = day;
  r.hour = hour;
  r.minute = minute;
  r.second = second;
  return r;
}

Rule every(int n, int unit, int hour = 0, int minute = 0) {
  Rule r;
  r.n = n;
  r.unit = unit;
  r.hour = hour;
  r.minute = minute;
  return r;
}

std::string oracleLine(const Case& c) {
  char buf[64];
  if (c.rule.yearly)
    std::snprintf(buf, sizeof buf, "%s Y %02d%02d%02d%02d%02d", c.now.c_str(), c.rule.month, c.rule.day, c.rule.hour,
                  c.rule.minute, c.rule.second);
  else
    std::snprintf(buf, sizeof buf, "%s E %d %d %02d%02d", c.now.c_str(), c.rule.n, c.rule.unit, c.rule.hour,
                  c.rule.minute);
  return buf;
}

std::vector<Case> cases() {
  std::vector<Case> cs = {
      // minutes and hours, across midnight, the month end and the year end
      {"20261213100000", every(1, kUnitMinutes)},
      {"20261213235930", every(1, kUnitMinutes)},
      {"20261231235959", every(1, kUnitMinutes)},
      {"20261231230000", every(999, kUnitMinutes)},
      {"20270228235500", every(10, kUnitMinutes)},
      {"20280228235500", every(10, kUnitMinutes)},
      {"20261213224512", every(2, kUnitHours)},
      {"20261231220000", every(3, kUnitHours)},
      {"20261201000000", every(999, kUnitHours)},
      // days: the edge case of a Monday 10:00 every 2 days at 08:00, month and year ends
      {"20261214100000", every(2, kUnitDays, 8, 0)},
      {"20261231235900", every(1, kUnitDays, 0, 0)},
      {"20280227120000", every(2, kUnitDays, 7, 30)},
      {"20270227120000", every(2, kUnitDays, 7, 30)},
      {"20261213120000", every(999, kUnitDays, 23, 59)},
      // day of the month: the 31st in short months, February, December to January
      {"20270115090000", every(31, kUnitMonthDay, 9, 0)},
      {"20280115090000", every(31, kUnitMonthDay, 9, 0)},
      {"20270131090000", every(31, kUnitMonthDay, 9, 0)},
      {"20270228090000", every(31, kUnitMonthDay, 9, 0)},
      {"20270331090000", every(31, kUnitMonthDay, 9, 0)},
      {"20270801000000", every(31, kUnitMonthDay, 9, 0)},
      {"20271031000000", every(31, kUnitMonthDay, 9, 0)},
      {"20261215000000", every(31, kUnitMonthDay, 18, 45)},
      {"20261231235959", every(1, kUnitMonthDay, 0, 0)},
      {"20280130000000", every(29, kUnitMonthDay, 6, 0)},
      {"20290130000000", every(29, kUnitMonthDay, 6, 0)},
      {"20270501000000", every(30, kUnitMonthDay, 6, 0)},
      // yearly: later this year, passed this year, the very moment, 29 February, New Year's Eve
      {"20261213100000", yearly(12, 24, 18, 0)},
      {"20261213100000", yearly(3, 1, 8, 0)},
      {"20261224180000", yearly(12, 24, 18, 0)},
      {"20261224175959", yearly(12, 24, 18, 0)},
      {"20261213100000", yearly(2, 29, 8, 0)},
      {"20270301100000", yearly(2, 29, 8, 0)},
      {"20280101000000", yearly(2, 29, 8, 0)},
      {"20280229090000", yearly(2, 29, 8, 0)},
      {"20270228090000", yearly(2, 29, 8, 0)},
      {"20261231235959", yearly(12, 31, 23, 59, 59)},
      {"20261231235959", yearly(1, 1, 0, 0)},
  };
  // weekdays: every target weekday from every weekday, also at the week's end and the year's end
  for (int day = 14; day <= 20; ++day)  // 14 December 2026 is a Monday
    for (int target = 1; target <= 7; ++target)
      cs.push_back({"202612" + std::to_string(day) + "120000", every(target, kUnitWeekday, 7, 15)});
  for (int target = 1; target <= 7; ++target) cs.push_back({"20261231230000", every(target, kUnitWeekday, 0, 0)});
  // the 28th to 31st from every month of a common and a leap year
  for (int year : {2027, 2028})
    for (int month = 1; month <= 12; ++month)
      for (int n = 28; n <= 31; ++n) {
        char now[16];
        std::snprintf(now, sizeof now, "%04d%02d10083000", year, month);
        cs.push_back({now, every(n, kUnitMonthDay, 8, 30)});
      }
  return cs;
}

TEST(NextDueOracle, EveryRuleKindAgreesWithDateutil) {
  if (std::system("python3 -c 'import dateutil.relativedelta' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 with dateutil missing (package python3-dateutil)";
  const std::vector<Case> cs = cases();
  testing::TempDir dir;
  std::string input;
  for (const Case& c : cs) input += oracleLine(c) + "\n";
  const std::string inputFile = dir.write("cases.txt", input);
  const std::string command = std::string("python3 ") + QL_NEXT_DUE_ORACLE + " < " + inputFile;
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) expected.emplace_back(line, 14);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(expected.size(), cs.size());
  for (std::size_t i = 0; i < cs.size(); ++i) {
    auto now = parseTime14(cs[i].now);
    ASSERT_TRUE(now) << cs[i].now;
    EXPECT_EQ(nextDue(cs[i].rule, *now), expected[i]) << oracleLine(cs[i]);
  }
}

}  // namespace
}  // namespace ql::reminder

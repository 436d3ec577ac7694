/*
 * Tests rule texts and their parsing, and the range checks on every part. It also checks that next
 * due times drop seconds and lie after now, and tests the calendar helpers they rest on.
 */
#include "reminder/due_rules.h"

#include <gtest/gtest.h>

#include "reminder/calendar.h"

namespace ql::reminder {
namespace {

// Yearly texts hold form 1 and MMDDhhmmss; every-N texts hold form 2, n, the unit and hhmmss.
TEST(DueRules, TextsOfBothFormsReadBack) {
  Rule y;
  y.yearly = true;
  y.month = 2;
  y.day = 29;
  y.hour = 7;
  y.minute = 5;
  EXPECT_EQ(ruleText(y),
            "1\x03"
            "0229070500\x03");
  Rule e;
  e.n = 12;
  e.unit = kUnitDays;
  e.hour = 8;
  e.minute = 30;
  EXPECT_EQ(ruleText(e),
            "2\x03"
            "12\x03"
            "3\x03"
            "083000\x03");
  Rule m = e;
  m.unit = kUnitMinutes;
  EXPECT_EQ(ruleText(m),
            "2\x03"
            "12\x03"
            "1\x03"
            "000000\x03");  // no time for minutes and hours
  for (const Rule& r : {y, e, m}) {
    auto back = parseRule(ruleText(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(ruleText(*back), ruleText(r));
  }
}

// Each text breaks the form, a separator, a digit count or a range, and parseRule must give an
// empty result for all of them.
TEST(DueRules, MalformedOrOutOfRangeRulesAreRefused) {
  const char* bad[] = {
      "",
      "1\x03"
      "0229070500",  // last separator missing
      "1\x03"
      "1301070500\x03",  // month 13
      "1\x03"
      "0230070500\x03",  // 30 February
      "1\x03"
      "0101240000\x03",  // hour 24
      "1\x03"
      "010107050\x03",  // nine digits
      "2\x03"
      "0\x03"
      "3\x03"
      "080000\x03",  // n below 1
      "2\x03"
      "8\x03"
      "4\x03"
      "080000\x03",  // weekday 8
      "2\x03"
      "32\x03"
      "5\x03"
      "080000\x03",  // day 32
      "2\x03"
      "1000\x03"
      "1\x03"
      "000000\x03",  // beyond 999
      "2\x03"
      "5\x03"
      "6\x03"
      "000000\x03",  // unknown unit
      "2\x03"
      "x\x03"
      "3\x03"
      "080000\x03",
      "2\x03"
      "5\x03"
      "3\x03"
      "086000\x03",  // minute 60
      "3\x03"
      "5\x03"
      "3\x03"
      "080000\x03",  // unknown form
  };
  for (const char* text : bad) EXPECT_FALSE(parseRule(text)) << text;
  // Day 31 and weekday 7 at 23:59 lie at the top of their ranges and are accepted.
  EXPECT_TRUE(
      parseRule("2\x03"
                "31\x03"
                "5\x03"
                "080000\x03"));
  EXPECT_TRUE(
      parseRule("2\x03"
                "7\x03"
                "4\x03"
                "235900\x03"));
}

// now has 37 seconds; for each unit the result ends in 00 and still compares greater than now's
// text.
TEST(DueRules, ResultsHaveNoSecondsAndLieAfterNow) {
  const LocalTime now{2026, 12, 13, 10, 20, 37};
  Rule r;
  for (int unit = kUnitMinutes; unit <= kUnitMonthDay; ++unit) {
    r.unit = unit;
    r.n = 1;
    const std::string due = nextDue(r, now);
    EXPECT_EQ(due.substr(12), "00") << unit;
    EXPECT_GT(due, timeText14(now)) << unit;
  }
}

TEST(Calendar, WeekdaysLeapYearsAndTimeTexts) {
  // Weekdays run from Monday 1 to Sunday 7.
  EXPECT_EQ(weekdayOf(2026, 12, 14), 1);  // a Monday
  EXPECT_EQ(weekdayOf(2026, 12, 13), 7);
  EXPECT_EQ(weekdayOf(2000, 2, 29), 2);
  // 2000 is a leap year because it divides by 400; 2100 is not.
  EXPECT_TRUE(isLeapYear(2000));
  EXPECT_FALSE(isLeapYear(2100));
  EXPECT_EQ(daysInMonth(2028, 2), 29);
  // Adding one minute carries through day, month and year and keeps the seconds.
  EXPECT_EQ(timeText14(addMinutes({2026, 12, 31, 23, 59, 5}, 1)), "20270101000005");
  EXPECT_EQ(timeText14(addDays({2028, 2, 28, 1, 2, 3}, 1)), "20280229010203");
  EXPECT_TRUE(parseTime14("20280229235959"));
  // Refused: 29 February in a common year, 13 and 15 digits, hour 24, a letter, month 13 and day
  // 0.
  for (const char* bad : {"20270229000000", "2026121310000", "202612131000000", "20261213240000", "2026121310000x",
                          "20261300000000", "20261200000000"})
    EXPECT_FALSE(parseTime14(bad)) << bad;
}

}  // namespace
}  // namespace ql::reminder

#pragma once
// Recurrence rules of recurring appointments and the next due time they give.
#include <optional>
#include <string>
#include <string_view>

#include "base/timetext.h"

namespace ql::reminder {

inline constexpr char kRuleSeparator = '\x03';

enum RuleUnit { kUnitMinutes = 1, kUnitHours = 2, kUnitDays = 3, kUnitWeekday = 4, kUnitMonthDay = 5 };

struct Rule {
  bool yearly = false;
  // yearly: the date and time in every year
  int month = 1, day = 1;
  int second = 0;
  // every n units
  int n = 1;
  int unit = kUnitDays;
  // both: time of day (ignored for minutes and hours)
  int hour = 0, minute = 0;
};

// The largest n a unit allows (999, 999, 999, 7, 31); 0 for an unknown unit.
int unitLimit(int unit);

// "1" form: "1", then MMDDhhmmss; "2" form: "2", n, the unit, then hhmm00 (units 3 to 5) or
// 000000; every field followed by the separator.
std::string ruleText(const Rule& rule);
// Reads a rule text; anything out of range or malformed gives nothing.
std::optional<Rule> parseRule(std::string_view text);

// The next due time "yyyymmddhhmm00" after `now`. A day of the month that the month does not
// have (the 31st in April, 29 February outside leap years) falls on the month's last day.
std::string nextDue(const Rule& rule, const LocalTime& now);

}  // namespace ql::reminder

/*
 * Converts recurrence rules between the Rule struct and the separator-delimited text stored with
 * an appointment, and computes the next due moment of a rule from a given present time. parseRule
 * checks every field against the clock ranges and unitLimit, so a Rule it returns has in-range
 * values for nextDue. nextDue builds its result through timeText14 and uses daysInMonth to pull a
 * missing month day back to the month's last day.
 */
#include "reminder/due_rules.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "reminder/calendar.h"

namespace ql::reminder {
namespace {

std::string twoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads two decimal digits starting at `at`; the caller must make sure both exist and are digits,
// as parseRule does with its size and allDigits checks first. For "0912" at 2 the result is 12.
int digitsAt(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// The time of day of a rule, on the given date.
LocalTime atRuleTime(LocalTime date, const Rule& rule) {
  date.hour = rule.hour;
  date.minute = rule.minute;
  date.second = 0;
  return date;
}

}  // namespace

int unitLimit(int unit) {
  switch (unit) {
    case kUnitMinutes:
    case kUnitHours:
    case kUnitDays: return 999;
    case kUnitWeekday: return 7;
    case kUnitMonthDay: return 31;
    default: return 0;
  }
}

std::string ruleText(const Rule& r) {
  const char sep = kRuleSeparator;
  if (r.yearly)
    return std::string("1") + sep + twoDigits(r.month) + twoDigits(r.day) + twoDigits(r.hour) + twoDigits(r.minute) +
           twoDigits(r.second) + sep;
  // Units 3 to 5 (days, weekday, month day) store a time of day, while minutes and hours write
  // "000000". For example, n = 2, unit 3 at 07:30 gives "2", "2", "3", "073000", each followed by
  // the separator.
  const bool withTime = r.unit >= kUnitDays;
  return std::string("2") + sep + std::to_string(r.n) + sep + std::to_string(r.unit) + sep +
         (withTime ? twoDigits(r.hour) + twoDigits(r.minute) + "00" : std::string("000000")) + sep;
}

std::optional<Rule> parseRule(std::string_view text) {
  // Every field ends with the separator, so the last one is cut off before splitting, and a text
  // without it is rejected.
  if (text.empty() || text.back() != kRuleSeparator) return std::nullopt;
  const std::vector<std::string> f = split(text.substr(0, text.size() - 1), kRuleSeparator);
  Rule r;
  if (f.size() == 2 && f[0] == "1") {
    if (f[1].size() != 10 || !allDigits(f[1])) return std::nullopt;
    r.yearly = true;
    r.month = digitsAt(f[1], 0);
    r.day = digitsAt(f[1], 2);
    r.hour = digitsAt(f[1], 4);
    r.minute = digitsAt(f[1], 6);
    r.second = digitsAt(f[1], 8);
    // 29 February is a date of the rule even though most years lack it
    if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > daysInMonth(2000, r.month) || r.hour > 23 ||
        r.minute > 59 || r.second > 59)
      return std::nullopt;
    return r;
  }
  if (f.size() == 4 && f[0] == "2") {
    // n may have at most three digits and the unit exactly one. Ranges are checked after
    // conversion: unitLimit gives 0 for an unknown unit, so no n passes for it.
    if (!allDigits(f[1]) || f[1].size() > 3 || !allDigits(f[2]) || f[2].size() != 1) return std::nullopt;
    if (f[3].size() != 6 || !allDigits(f[3])) return std::nullopt;
    r.n = static_cast<int>(toInt(f[1]));
    r.unit = static_cast<int>(toInt(f[2]));
    r.hour = digitsAt(f[3], 0);
    r.minute = digitsAt(f[3], 2);
    if (r.n < 1 || r.n > unitLimit(r.unit) || r.hour > 23 || r.minute > 59) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

std::string nextDue(const Rule& rule, const LocalTime& now) {
  LocalTime due;
  if (rule.yearly) {
    auto inYear = [&](int year) {
      return LocalTime{year,      rule.month,  std::min(rule.day, daysInMonth(year, rule.month)),
                       rule.hour, rule.minute, rule.second};
    };
    due = inYear(now.year);
    // Fixed-width 14-digit texts compare in time order, so a date equal to now also moves to next
    // year. For a 29 February rule and now 2023-03-01, inYear(2023) gives 28 Feb 2023, which is
    // not after now, so the result is 29 Feb 2024.
    if (timeText14(due) <= timeText14(now)) due = inYear(now.year + 1);
  } else {
    switch (rule.unit) {
      case kUnitMinutes: due = addMinutes(now, rule.n); break;
      // The 60LL makes the hour-to-minute product a long long.
      case kUnitHours: due = addMinutes(now, rule.n * 60LL); break;
      case kUnitDays: due = atRuleTime(addDays(now, rule.n), rule); break;
      case kUnitWeekday: {
        // The number of days forward to weekday rule.n. For n = 3 on a day where weekdayOf gives
        // 5, (3 - 5 + 7) % 7 = 5 days.
        int distance = (rule.n - weekdayOf(now.year, now.month, now.day) + 7) % 7;
        if (distance == 0) distance = 7;  // today itself never counts
        due = atRuleTime(addDays(now, distance), rule);
        break;
      }
      default: {  // day of the next month, never the current one
        LocalTime next = now;
        next.month = now.month == 12 ? 1 : now.month + 1;
        next.year = now.month == 12 ? now.year + 1 : now.year;
        // For n = 31 and now 15 Jan 2024, the next month is February 2024 with 29 days, so the day
        // becomes the 29th. atRuleTime then replaces now's time of day with the rule's.
        next.day = std::min(rule.n, daysInMonth(next.year, next.month));
        due = atRuleTime(next, rule);
        break;
      }
    }
  }
  // Seconds are zeroed for every rule, including a yearly rule that stored seconds, so the text
  // always ends in "00".
  due.second = 0;
  return timeText14(due);
}

}  // namespace ql::reminder

#pragma once
// Calendar arithmetic on local date-times as the appointment file writes them ("yyyymmddhhmmss").
#include <optional>
#include <string>
#include <string_view>

#include "base/timetext.h"

namespace ql::reminder {

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Monday = 1 ... Sunday = 7.
int weekdayOf(int year, int month, int day);

// The date `days` days after (or before) the given one; the time stays.
LocalTime addDays(const LocalTime& t, long long days);
// `minutes` later, across days, months and years.
LocalTime addMinutes(const LocalTime& t, long long minutes);

// Reads "yyyymmddhhmmss": exactly 14 digits naming an existing date and time of day.
std::optional<LocalTime> parseTime14(std::string_view text);

}  // namespace ql::reminder

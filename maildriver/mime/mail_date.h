#pragma once
// The "Date" header as the number yyyymmddhhmmss that the stored mail keeps.
#include <cstdint>
#include <string_view>

#include "base/clock.h"
#include "base/timetext.h"

namespace ql::mail {

// Largest yyyymmddhhmmss number whose currency value (times 10000) fits in 64 bits.
inline constexpr std::int64_t kMaxDateNumber = INT64_MAX / 10000;

// The current time as the number yyyymmddhhmmss.
std::int64_t timeNumber(const LocalTime& t);

// The date of a "Date" value: month by name, day before it, year behind it, time at the first
// ":"; time zones are ignored. A value without month name, with a field out of range (day 0,
// 31 April, hour 24, year 0, ...), or whose number would not fit the stored currency value,
// gives the clock's time.
std::int64_t dateNumber(std::string_view value, const Clock& clock);

}  // namespace ql::mail

#include "reminder/calendar.h"

namespace ql::reminder {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long long daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

int weekdayOf(int year, int month, int day) {
  const long long z = daysFromCivil(year, month, day);  // 1970-01-01 was a Thursday (4)
  return static_cast<int>(((z + 3) % 7 + 7) % 7) + 1;
}

LocalTime addDays(const LocalTime& t, long long days) {
  LocalTime r = t;
  civilFromDays(daysFromCivil(t.year, t.month, t.day) + days, r.year, r.month, r.day);
  return r;
}

LocalTime addMinutes(const LocalTime& t, long long minutes) {
  long long total = t.hour * 60LL + t.minute + minutes;
  long long dayShift = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
  total -= dayShift * 1440;
  LocalTime r = addDays(t, dayShift);
  r.hour = static_cast<int>(total / 60);
  r.minute = static_cast<int>(total % 60);
  return r;
}

std::optional<LocalTime> parseTime14(std::string_view text) {
  if (text.size() != 14) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  LocalTime t{digitsAt(text, 0, 4), digitsAt(text, 4, 2),  digitsAt(text, 6, 2),
              digitsAt(text, 8, 2), digitsAt(text, 10, 2), digitsAt(text, 12, 2)};
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 59)
    return std::nullopt;
  return t;
}

}  // namespace ql::reminder

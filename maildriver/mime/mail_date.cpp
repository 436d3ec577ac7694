#include "maildriver/mime/mail_date.h"

#include <charconv>
#include <optional>
#include <string>

#include "base/text.h"

namespace ql::mail {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Decimal digits at `pos` (none gives an empty text).
std::string_view digitsAt(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size() && isDigit(s[end])) ++end;
  return pos < s.size() ? s.substr(pos, end - pos) : std::string_view();
}

// Value of a digit run; none gives 0, a run too long for any date field fails.
std::optional<long long> valueOf(std::string_view digits) {
  if (digits.empty()) return 0;
  if (digits.size() > 12) return std::nullopt;
  long long v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

int daysInMonth(long long year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string twoDigits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::int64_t timeNumber(const LocalTime& t) {
  std::string text = timeText14(t);
  long long v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

std::int64_t dateNumber(std::string_view value, const Clock& clock) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string lower = ql::toLowerAnsi(value);
  int month = 0;
  std::size_t at = std::string::npos;
  for (int m = 0; m < 12 && at == std::string::npos; ++m) {
    at = lower.find(kMonths[m]);
    month = m + 1;
  }
  if (at == std::string::npos) return timeNumber(clock.now());

  // Year: behind the month name, its letters and the blanks after them.
  std::size_t p = at;
  while (p < value.size() && isLetter(value[p])) ++p;
  while (p < value.size() && value[p] == ' ') ++p;
  std::string_view yearDigits = digitsAt(value, p);

  // Day: the digits in front of the month name.
  std::size_t dayStart = 0;
  if (at > 0) {
    std::size_t i = at - 1;
    while (i > 0 && !isDigit(value[i])) --i;
    while (isDigit(value[i])) {
      if (i == 0) break;
      --i;
    }
    dayStart = isDigit(value[i]) ? i : i + 1;
  }
  auto day = valueOf(digitsAt(value, dayStart));

  // Time: around the first ":".
  std::optional<long long> hour = 0, minute = 0, second = 0;
  std::size_t colon = value.find(':');
  if (colon != std::string_view::npos) {
    std::size_t h = colon;
    while (h > 0 && isDigit(value[h - 1])) --h;
    hour = valueOf(value.substr(h, colon - h));
    std::string_view mm = digitsAt(value, colon + 1);
    minute = valueOf(mm);
    std::size_t after = colon + 1 + mm.size();
    if (after < value.size() && value[after] == ':') second = valueOf(digitsAt(value, after + 1));
  }
  if (!day || !hour || !minute || !second) return timeNumber(clock.now());

  std::string year;
  if (yearDigits.size() > 2) {
    year.assign(yearDigits);
  } else {
    long long y = *valueOf(yearDigits);
    year = yearDigits.size() == 2 ? (y < 80 ? "20" : "19") + std::string(yearDigits) : "200" + std::to_string(y);
  }
  // A field out of range makes the date unreadable, like a missing one.
  long long yearValue = 0;
  std::from_chars(year.data(), year.data() + year.size(), yearValue);
  if (yearValue < 1 || *day < 1 || *day > daysInMonth(yearValue, month) || *hour > 23 || *minute > 59 || *second > 59)
    return timeNumber(clock.now());
  std::string digits = year + twoDigits(month) + twoDigits(*day) + twoDigits(*hour) + twoDigits(*minute) + twoDigits(*second);
  // A number that does not fit the stored currency value counts as unreadable.
  long long number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size() || number > kMaxDateNumber)
    return timeNumber(clock.now());
  return number;
}

}  // namespace ql::mail

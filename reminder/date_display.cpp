#include "reminder/date_display.h"

#include <cstdio>

#include "base/ansi.h"
#include "reminder/calendar.h"
#include "reminder/memora_texts.h"

namespace ql::reminder {
namespace {

constexpr const char* kDayShort[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
constexpr const char* kDayLong[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
constexpr const char* kMonthShort[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
constexpr const char* kMonthLong[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

std::string printf2(const char* format, int a, int b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

std::string displayDate(const LocalTime& t, int format) {
  const std::string time = printf2("%02d:%02d", t.hour, t.minute);
  const int wd = weekdayOf(t.year, t.month, t.day) - 1;
  const int m = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  std::string text;
  if (format == 1)
    text = std::string(kDayShort[wd]) + ", " + printf2("%02d", t.day, 0) + ". " + kMonthShort[m] + ". " +
           std::to_string(t.year) + " - " + time;
  else if (format == 2)
    text = std::string(kDayLong[wd]) + ", " + printf2("%02d", t.day, 0) + ". " + kMonthLong[m] + " " +
           std::to_string(t.year) + " - " + time;
  else
    text = printf2("%02d.%02d.", t.day, t.month) + std::to_string(t.year) + " - " + time;
  return utf8ToAnsi(text);
}

std::string displayDate(std::string_view text14, int format) {
  auto t = parseTime14(text14);
  return t ? displayDate(*t, format) : std::string();
}

std::string yearlyDate(const LocalTime& t) {
  const int m = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  return utf8ToAnsi(printf2("%02d", t.day, 0) + ". " + kMonthLong[m] + " - " + printf2("%02d:%02d", t.hour, t.minute));
}

std::string countText(std::size_t active) {
  if (active == 0) return memoraText(kNoAppointments);
  if (active == 1) return memoraText(kOneAppointment);
  return memoraText(kAppointments, std::to_string(active));
}

}  // namespace ql::reminder

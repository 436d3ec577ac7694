#include "reminder/appointment_form.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "reminder/calendar.h"
#include "reminder/due_rules.h"
#include "reminder/memora_texts.h"

namespace ql::reminder {
namespace {

// A whole number of at most three digits, or -1.
int smallNumber(std::string_view typed) {
  const std::string t = trim(typed);
  if (t.empty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return static_cast<int>(toInt(t));
}

// txtRepeat: empty counts as 0; -1 when outside 0..999.
int repeatCount(std::string_view typed) { return trim(typed).empty() ? 0 : smallNumber(typed); }

FormResult refuse(int message, FormFocus focus) {
  FormResult r;
  r.message = message;
  r.focus = focus;
  return r;
}

std::string twoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

std::string fieldText(std::string_view text) {
  std::string t(text.substr(0, kMaxTextLength));
  for (char& c : t)
    if (c >= '\x01' && c <= '\x04') c = ' ';
  return t;
}

FormResult buildAppointment(const FormInput& in, const LocalTime& now, const Appointment* editing) {
  Appointment a;
  a.title = fieldText(in.title).empty() ? memoraText(kUntitled) : fieldText(in.title);
  a.status = 1;
  a.lastRun = editing ? editing->lastRun : std::string();
  switch (in.choice) {
    case FormChoice::OneTime: {
      if (in.oneTimeDate.empty() || !parseTime14(in.oneTimeDate)) return refuse(kNoDate, FormFocus::OneTimeDate);
      if (in.oneTimeDate < timeText14(now)) return refuse(kDatePassed, FormFocus::OneTimeDate);
      a.kind = editing && editing->kind == kReminder ? kReminder : kOneTime;
      a.due = in.oneTimeDate;
      break;
    }
    case FormChoice::Yearly: {
      auto date = parseTime14(in.yearlyDate);
      if (!date) return refuse(kNoDate, FormFocus::YearlyDate);
      const int repeat = repeatCount(in.repeat);
      if (repeat < 0) return refuse(kMissingInput, FormFocus::Repeat);
      Rule r;
      r.yearly = true;
      r.month = date->month;
      r.day = date->day;
      r.hour = date->hour;
      r.minute = date->minute;
      a.kind = kRecurring;
      a.rule = ruleText(r);
      a.remaining = repeat;
      a.due = nextDue(r, now);
      break;
    }
    case FormChoice::Every: {
      const int n = smallNumber(in.everyN);
      if (n < 1 || n > unitLimit(in.unit)) return refuse(kMissingInput, FormFocus::EveryN);
      const int repeat = repeatCount(in.repeat);
      if (repeat < 0) return refuse(kMissingInput, FormFocus::Repeat);
      Rule r;
      r.n = n;
      r.unit = in.unit;
      if (in.unit >= kUnitDays) {
        r.hour = smallNumber(in.hour);
        r.minute = smallNumber(in.minute);
        if (r.hour < 0 || r.hour > 23 || r.minute < 0 || r.minute > 59)
          return refuse(kMissingInput, FormFocus::TimeLists);
      }
      a.kind = kRecurring;
      a.rule = ruleText(r);
      a.remaining = repeat;
      a.due = nextDue(r, now);
      break;
    }
  }
  a.extras = extrasText({fieldText(in.message), in.action, fieldText(in.actionParameter)});
  FormResult ok;
  ok.appointment = std::move(a);
  return ok;
}

FormInput formInputOf(const Appointment& a, const LocalTime& now) {
  FormInput in;
  in.title = a.title;
  const Extras e = parseExtras(a.extras);
  in.message = e.message;
  in.action = e.action;
  in.actionParameter = e.parameter;
  if (a.remaining > 0) in.repeat = std::to_string(a.remaining);
  const auto rule = a.kind == kRecurring ? parseRule(a.rule) : std::nullopt;
  if (!rule) {
    in.choice = FormChoice::OneTime;
    in.oneTimeDate = a.due;
  } else if (rule->yearly) {
    in.choice = FormChoice::Yearly;
    // the current year, unless it lacks the day (29 February): then the next year that has it
    int year = now.year;
    while (rule->day > daysInMonth(year, rule->month)) ++year;
    in.yearlyDate = timeText14({year, rule->month, rule->day, rule->hour, rule->minute, 0});
  } else {
    in.choice = FormChoice::Every;
    in.everyN = std::to_string(rule->n);
    in.unit = rule->unit;
    if (rule->unit >= kUnitDays) {
      in.hour = twoDigits(rule->hour);
      in.minute = twoDigits(rule->minute);
    }
  }
  return in;
}

}  // namespace ql::reminder

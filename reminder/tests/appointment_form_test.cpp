/*
 * Checks buildAppointment against a fixed now. It covers the order of the input checks, with the
 * message and focus of the first that fails, and the record it builds. It also checks that
 * formInputOf fills controls which build the same record again.
 */
#include "reminder/appointment_form.h"

#include <gtest/gtest.h>

#include "reminder/due_rules.h"
#include "reminder/memora_texts.h"

namespace ql::reminder {
namespace {

const LocalTime kNow{2026, 12, 14, 10, 0, 0};  // a Monday

// Builds an every-N input; hour and minute default to 08:00 and can be given empty for units that
// need no time.
FormInput every(const char* n, int unit, const char* hour = "08", const char* minute = "00") {
  FormInput in;
  in.choice = FormChoice::Every;
  in.everyN = n;
  in.unit = unit;
  in.hour = hour;
  in.minute = minute;
  return in;
}

// Each case is built to trip one check, and the expected message and focus show which check fires.
// Message 0 with FormFocus::None means the input was accepted, as day 31 of the month is.
TEST(AppointmentForm, ChecksInTheirOrderWithMessageAndFocus) {
  FormInput oneTimeNone;
  FormInput oneTimePast;
  // 09:59 on the day of kNow, one minute before it, so the date has passed.
  oneTimePast.oneTimeDate = "20261214095900";
  FormInput yearlyNone;
  yearlyNone.choice = FormChoice::Yearly;
  FormInput yearlyBadRepeat = yearlyNone;
  yearlyBadRepeat.yearlyDate = "20260101080000";
  yearlyBadRepeat.repeat = "1000";
  FormInput everyBadRepeat = every("2", kUnitDays);
  everyBadRepeat.repeat = "x";
  const struct {
    const char* why;
    FormInput in;
    int message;
    FormFocus focus;
  } cases[] = {
      {"one-time without a date", oneTimeNone, kNoDate, FormFocus::OneTimeDate},
      {"one-time in the past", oneTimePast, kDatePassed, FormFocus::OneTimeDate},
      {"yearly without a date", yearlyNone, kNoDate, FormFocus::YearlyDate},
      {"yearly repeat above 999", yearlyBadRepeat, kMissingInput, FormFocus::Repeat},
      {"every 0 days", every("0", kUnitDays), kMissingInput, FormFocus::EveryN},
      {"every empty", every("", kUnitDays), kMissingInput, FormFocus::EveryN},
      {"day 32 of the month", every("32", kUnitMonthDay), kMissingInput, FormFocus::EveryN},
      {"weekday 8", every("8", kUnitWeekday), kMissingInput, FormFocus::EveryN},
      {"repeat not a number", everyBadRepeat, kMissingInput, FormFocus::Repeat},
      {"hour 24", every("1", kUnitDays, "24", "00"), kMissingInput, FormFocus::TimeLists},
      {"minute 60", every("1", kUnitDays, "08", "60"), kMissingInput, FormFocus::TimeLists},
      {"day 31 of the month", every("31", kUnitMonthDay), 0, FormFocus::None},
      {"minutes need no time", every("5", kUnitMinutes, "", ""), 0, FormFocus::None},
  };
  for (const auto& c : cases) {
    const FormResult r = buildAppointment(c.in, kNow, nullptr);
    EXPECT_EQ(r.message, c.message) << c.why;
    EXPECT_EQ(r.focus, c.focus) << c.why;
  }
}

TEST(AppointmentForm, RecordsBuiltFromTheInput) {
  FormInput in = every("2", kUnitDays, "08", "00");
  // The title ends in the field separator, which the builder turns into a blank.
  in.title =
      "Gie\xdf"
      "en\x02";
  in.repeat = "3";
  in.message = " Blumen ";
  in.action = kActionProgram;
  in.actionParameter = " notepad.exe ";
  FormResult r = buildAppointment(in, kNow, nullptr);
  ASSERT_EQ(r.message, 0);
  const Appointment& a = r.appointment;
  EXPECT_EQ(a.title,
            "Gie\xdf"
            "en ");  // the separator cannot get into the file
  EXPECT_EQ(a.kind, kRecurring);
  EXPECT_EQ(a.status, 1);
  // Every-N form with n 2, the days unit and 08:00:00, each part closed by \x03.
  EXPECT_EQ(a.rule,
            "2\x03"
            "2\x03"
            "3\x03"
            "080000\x03");
  EXPECT_EQ(a.due, "20261216080000");  // Monday 10:00, every 2 days at 08:00: Wednesday 08:00
  EXPECT_EQ(a.remaining, 3);
  // Message and parameter come back trimmed, with the action's number between them and each closed
  // by \x04.
  EXPECT_EQ(a.extras,
            "Blumen\x04"
            "3\x04"
            "notepad.exe\x04");

  // Editing passes the old record, whose kind and lastRun survive; a new one-time appointment gets
  // kOneTime and the untitled text.
  FormInput oneTime;
  oneTime.oneTimeDate = "20261224180000";
  Appointment reminder;
  reminder.kind = kReminder;
  reminder.lastRun = "20261201000000";
  EXPECT_EQ(buildAppointment(oneTime, kNow, &reminder).appointment.kind, kReminder);  // editing keeps kind 3
  EXPECT_EQ(buildAppointment(oneTime, kNow, &reminder).appointment.lastRun, "20261201000000");
  EXPECT_EQ(buildAppointment(oneTime, kNow, nullptr).appointment.kind, kOneTime);
  EXPECT_EQ(buildAppointment(oneTime, kNow, nullptr).appointment.title, memoraText(kUntitled));
}

TEST(AppointmentForm, EditingFillsTheControlsThatGiveTheSameRecordBack) {
  FormInput yearly;
  yearly.choice = FormChoice::Yearly;
  yearly.yearlyDate = "20280229073000";  // chosen in a leap year's calendar, kept in 2026
  yearly.title = "Geburtstag";
  yearly.repeat = "4";
  FormInput monthly = every("31", kUnitMonthDay, "18", "45");
  monthly.title = "Miete";
  FormInput minutes = every("15", kUnitMinutes, "", "");
  FormInput once;
  once.oneTimeDate = "20261224180000";
  once.action = kActionWeb;
  once.actionParameter = "http://example.org/";
  // Each input is built, turned back into form controls and built again with the first record as
  // the edited one. Both records must be equal, so no field is lost in the round trip.
  for (const FormInput& in : {yearly, monthly, minutes, once}) {
    const FormResult first = buildAppointment(in, kNow, nullptr);
    ASSERT_EQ(first.message, 0) << in.title;
    const FormInput back = formInputOf(first.appointment, kNow);
    EXPECT_EQ(back.choice, in.choice) << in.title;
    const FormResult second = buildAppointment(back, kNow, &first.appointment);
    ASSERT_EQ(second.message, 0) << in.title;
    EXPECT_EQ(second.appointment, first.appointment) << in.title;
  }
}

}  // namespace
}  // namespace ql::reminder

#pragma once
// What the new/edit dialog makes of its controls: the checks on "OK" in their order, with the
// message and the control that gets the focus, and the record built from the input.
#include <string>

#include "base/timetext.h"
#include "reminder/appointment.h"

namespace ql::reminder {

enum class FormChoice { OneTime, Yearly, Every };
enum class FormFocus { None, OneTimeDate, YearlyDate, EveryN, Repeat, TimeLists };

struct FormInput {
  std::string title, message, actionParameter;
  int action = kActionNone;
  FormChoice choice = FormChoice::OneTime;
  std::string oneTimeDate;   // "yyyymmddhhmmss", empty when none was chosen
  std::string yearlyDate;    // "yyyymmddhhmmss" (the year is not used), empty when none
  std::string everyN = "1";  // txtAlle as typed
  int unit = 3;              // 1..5
  std::string hour, minute;  // lstHour, lstMinute as typed
  std::string repeat;        // txtRepeat as typed, empty = 0
};

struct FormResult {
  int message = 0;  // 0: accepted; else 41, 42 or 48
  FormFocus focus = FormFocus::None;
  Appointment appointment;
};

// `editing` is the appointment being edited (null for a new one).
FormResult buildAppointment(const FormInput& in, const LocalTime& now, const Appointment* editing);

// The dialog's controls for an existing appointment (the yearly date in the current year).
FormInput formInputOf(const Appointment& a, const LocalTime& now);

// A text without the file's separator characters (1 to 4), cut to the dialog's limit.
std::string fieldText(std::string_view text);

}  // namespace ql::reminder

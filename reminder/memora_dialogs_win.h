#pragma once
// Memora's dialogs: new or edit appointment (with its date and time chooser) and the options.
#include <windows.h>

#include <functional>
#include <string>

#include "base/clock.h"
#include "reminder/appointment.h"
#include "reminder/memora_settings.h"

namespace ql::reminder {

// Shows one of Memora's numbered messages over `owner` with the given box style; the answer.
using MessageShower = std::function<int(int text, int style, HWND owner)>;

// True and `out` filled on "OK". `editing` is null for a new appointment.
bool runAppointmentDialog(HWND owner, const MemoraSettings& settings, const Clock& clock, const Appointment* editing,
                          Appointment& out, const MessageShower& message);

// True and `settings` changed on "OK". `testSound` plays a sound value as after reminders.
bool runOptionsDialog(HWND owner, MemoraSettings& settings, const Clock& clock, const MessageShower& message,
                      const std::function<void(const std::string& soundValue)>& testSound);

}  // namespace ql::reminder

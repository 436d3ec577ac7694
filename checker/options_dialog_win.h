#pragma once
// The modal options dialog "Optionen": four frames of boxes over the checker's settings.
#include <windows.h>

#include <functional>

#include "checker/option_rules.h"

namespace ql::checker {

struct OptionsDialogActions {
  std::function<void(HWND)> showLog;
  std::function<void(HWND)> deleteLog;
};

// True with `boxes` taken from the controls after "&OK"; false after "&Abbrechen" or closing.
bool runOptionsDialog(HWND owner, OptionBoxes& boxes, const OptionsDialogActions& actions);

}  // namespace ql::checker

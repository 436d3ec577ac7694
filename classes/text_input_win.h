#pragma once
// The text input dialog: one line of text, optionally hidden, with an optional wrapped
// explanation below it and a time-out.
#include <windows.h>

#include <string>

namespace ql::classes {

struct TextInputOptions {
  std::string title;
  std::string defaultText;
  int maxLen = 0;  // 0: no limit
  bool hideInput = false;
  bool canBeEmpty = false;
  std::string caption;  // the explanation below the box; empty: none
  int timeoutMs = 0;    // 0 or less: none
  bool stayOnTop = false;
};

// True and `result` set when the user confirmed; false and `result` unchanged on cancel or
// time-out.
bool dlgTextInput(HWND owner, const TextInputOptions& options, std::string& result);

// Control ids, for tests that drive the dialog.
inline constexpr int kTextInputBoxId = 101;
inline constexpr int kTextInputLabelId = 102;
inline constexpr int kTextInputLineId = 103;

}  // namespace ql::classes

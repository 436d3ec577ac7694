/*
 * Sends every message one of two ways. With logFile set, the preselected button is taken as the
 * answer and written to the log. Otherwise the shared message box appears with the program's
 * title, owner and time-out. showError builds on show, and askPassword returns nothing in a logged
 * run.
 */
#include "frame/messenger_win.h"

#include "classes/msgbox_win.h"
#include "classes/text_input_win.h"

namespace ql::frame {
namespace {

LocalTime now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace

int Messenger::show(const std::string& text, int style, const std::string& boxTitle, HWND boxOwner) {
  // The logged path returns the automatic answer without showing anything, so callers branch on it
  // as if a user had clicked.
  if (!logFile.empty()) {
    int answer = automaticAnswer(style);
    appendToLog(logFile, logLine(now(), text, answerWord(answer, dialect_)));
    return answer;
  }
  // The arrow replaces any wait cursor while the box is up and is put back afterwards.
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_ARROW));
  int result = classes::msgBox(text, style | mb::kForeground, boxTitle.empty() ? title : boxTitle,
                               boxOwner ? boxOwner : owner, timeoutMs);
  SetCursor(previous);
  return result;
}

void Messenger::showError(const std::string& text, bool appendLastError) {
  if (quiet) return;
  std::string message = text;
  // The last error is quoted once: clearing it keeps a later error from repeating it.
  if (appendLastError && !lastError.empty()) {
    message = withError(text, lastError.text());
    lastError.clear();
  }
  show(message, mb::kOk | mb::kCritical);
}

std::string Messenger::askPassword(HWND owner, const std::string& title, const std::string& label, bool stayOnTop) {
  if (!logFile.empty()) return {};
  classes::TextInputOptions o;
  o.title = title;
  o.caption = label;
  o.maxLen = 1024;
  o.hideInput = true;
  o.timeoutMs = timeoutMs;
  o.stayOnTop = stayOnTop;
  std::string password;
  return classes::dlgTextInput(owner, o, password) ? password : std::string();
}

}  // namespace ql::frame

#pragma once
// How a module shows its messages: the shared message box with the program's title and the
// user's time-out, or, in an unattended run, a log line with the automatic answer.
#include <windows.h>

#include <string>

#include "frame/message_log.h"
#include "frame/message_table.h"

namespace ql::frame {

class Messenger {
 public:
  explicit Messenger(LogDialect dialect) : dialect_(dialect) {}

  std::string title = "Quillo";
  int timeoutMs = 20000;    // until user.ini has been read
  HWND owner = nullptr;     // the module's main window once it exists
  std::string logFile;      // non-empty: log instead of showing
  bool quiet = false;       // cancelling or closing: errors are no longer shown
  LastError lastError;

  // Texts are ANSI. An empty title gives the program's title, a null owner its window.
  int show(const std::string& text, int style, const std::string& title = {}, HWND owner = nullptr);
  // Critical, OK; with `appendLastError` the last error follows in parentheses and is cleared.
  void showError(const std::string& text, bool appendLastError);
  // A password prompt (hidden input) with the user's time-out; empty when cancelled. Nobody is
  // there to answer an unattended run: there it is always empty.
  std::string askPassword(HWND owner, const std::string& title, const std::string& label, bool stayOnTop);

 private:
  LogDialect dialect_;
};

}  // namespace ql::frame

#pragma once
// The link between a module and the main program: window properties, registered messages,
// notifications with a number or a text, and broadcasts.
#include <windows.h>

#include <string>

namespace ql::frame {

struct RegisteredMessages {
  UINT api = 0, check = 0, send = 0, asyncPopConnect = 0, asyncSmtpConnect = 0;
  static RegisteredMessages registerAll();
};

// First top-level window, in the system's order, that carries `property` (value 1).
HWND findWindowByProperty(const char* property);
bool hasProperty(HWND hwnd, const char* property);
void setProperty(HWND hwnd, const char* property);
void removeProperty(HWND hwnd, const char* property);

// Posts `message` with `code` to every window carrying "quillo_wndprop_broadcast" but `except`.
void broadcast(UINT message, int code, LPARAM lParam, HWND except);

// A numeric notification: SendMessage(target, message, code, value). Nothing without a target.
LRESULT notifyNumber(HWND target, UINT message, int code, LPARAM value);
// A text notification: WM_COPYDATA with dwData = code and wParam = `message` (the sender's
// notification message). The text is ANSI.
void notifyText(HWND target, UINT message, int code, const std::string& ansiText);

// Where a module's notifications go: the "ActHwnd=" window, replaced when the main window
// announces a new handle or is looked up again.
class MainLink {
 public:
  MainLink(UINT notifyMessage, HWND target) : message_(notifyMessage), target_(target) {}
  HWND target() const { return target_; }
  void setTarget(HWND target) { target_ = target; }
  // A main program restarted since the start has a new window: the one carrying
  // "quillo_wndprop_main" now, if there is one.
  void lookUpMainAgain() {
    if (HWND main = findWindowByProperty("quillo_wndprop_main")) target_ = main;
  }

  LRESULT number(int code, LPARAM value) const;
  void text(int code, const std::string& ansiText) const;

 private:
  UINT message_;
  HWND target_;
};

}  // namespace ql::frame

/*
 * Adds, changes and removes the checker's icon in the notification area. add stores the window and
 * callback message that the icon uses afterwards, and change and remove do nothing until an add
 * has succeeded.
 */
#include "checker/tray_icon_win.h"

#include <shellapi.h>

#include <cstring>

namespace ql::checker {

// Fills the fields common to all calls. The tip is cut to the buffer size minus one, and the
// zeroed structure keeps the last byte as terminator.
NOTIFYICONDATAA TrayIcon::data(UINT flags, HICON icon, const std::string& tip) const {
  NOTIFYICONDATAA d{};
  d.cbSize = sizeof d;
  d.hWnd = window_;
  d.uID = kTrayIconId;
  d.uFlags = flags;
  d.uCallbackMessage = callback_;
  d.hIcon = icon;
  std::strncpy(d.szTip, tip.c_str(), sizeof d.szTip - 1);
  return d;
}

bool TrayIcon::add(HWND window, UINT callbackMessage, HICON icon, const std::string& tip) {
  window_ = window;
  callback_ = callbackMessage;
  NOTIFYICONDATAA d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP, icon, tip);
  // A failed add leaves added_ false, so later change and remove calls are skipped.
  added_ = Shell_NotifyIconA(NIM_ADD, &d) != FALSE;
  return added_;
}

void TrayIcon::change(HICON icon, const std::string& tip) {
  if (!added_) return;
  NOTIFYICONDATAA d = data(NIF_ICON | NIF_TIP, icon, tip);
  Shell_NotifyIconA(NIM_MODIFY, &d);
}

void TrayIcon::remove() {
  if (!added_) return;
  // Deleting needs only the window and the id, so no flags, icon or tip are passed.
  NOTIFYICONDATAA d = data(0, nullptr, {});
  Shell_NotifyIconA(NIM_DELETE, &d);
  added_ = false;
}

}  // namespace ql::checker

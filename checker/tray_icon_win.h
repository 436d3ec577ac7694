#pragma once
// The checker's icon in the notification area: id 61861, its callback message, icon and tip.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace ql::checker {

inline constexpr UINT kTrayIconId = 61861;

class TrayIcon {
 public:
  ~TrayIcon() { remove(); }
  bool add(HWND window, UINT callbackMessage, HICON icon, const std::string& tip);
  void change(HICON icon, const std::string& tip);
  void remove();

 private:
  NOTIFYICONDATAA data(UINT flags, HICON icon, const std::string& tip) const;
  HWND window_ = nullptr;
  UINT callback_ = 0;
  bool added_ = false;
};

}  // namespace ql::checker

#include "checker/tray_icon_win.h"

#include <shellapi.h>

#include <cstring>

namespace ql::checker {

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
  NOTIFYICONDATAA d = data(0, nullptr, {});
  Shell_NotifyIconA(NIM_DELETE, &d);
  added_ = false;
}

// An envelope on a round badge: blue when all is quiet, orange with new mail.
HICON checkerIcon(bool newMail, int size) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP color = CreateCompatibleBitmap(screen, size, size);
  HBITMAP mask = CreateCompatibleBitmap(screen, size, size);
  ReleaseDC(nullptr, screen);

  HGDIOBJ old = SelectObject(dc, mask);
  PatBlt(dc, 0, 0, size, size, WHITENESS);  // transparent outside the badge
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldBrush = SelectObject(dc, black);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Ellipse(dc, 0, 0, size, size);

  SelectObject(dc, color);
  PatBlt(dc, 0, 0, size, size, BLACKNESS);
  HBRUSH badge = CreateSolidBrush(newMail ? RGB(230, 110, 0) : RGB(30, 80, 170));
  SelectObject(dc, badge);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, 0, 0, size + 1, size + 1);
  const int l = size / 5, t = size * 3 / 10, r = size - size / 5, b = size - size * 3 / 10;
  HBRUSH paper = CreateSolidBrush(newMail ? RGB(255, 240, 120) : RGB(255, 255, 255));
  SelectObject(dc, paper);
  Rectangle(dc, l, t, r + 1, b + 1);
  HPEN line = CreatePen(PS_SOLID, size >= 32 ? 2 : 1, newMail ? RGB(160, 60, 0) : RGB(30, 80, 170));
  SelectObject(dc, line);
  MoveToEx(dc, l, t, nullptr);
  LineTo(dc, size / 2, (t + b) / 2 + 1);
  LineTo(dc, r, t);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, old);
  DeleteObject(line);
  DeleteObject(paper);
  DeleteObject(badge);
  DeleteDC(dc);

  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = color;
  ii.hbmMask = mask;
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

}  // namespace ql::checker

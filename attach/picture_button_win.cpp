#include "attach/picture_button_win.h"

#include <commctrl.h>

namespace ql::attach {

HWND createPictureButton(HWND parent, int id) {
  return CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

void drawPictureButton(const DRAWITEMSTRUCT& d, Picture picture) {
  HDC dc = d.hDC;
  RECT r = d.rcItem;
  const bool pushed = d.itemState & ODS_SELECTED;
  const bool disabled = d.itemState & ODS_DISABLED;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  const int shift = pushed ? 1 : 0;
  const int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
  const COLORREF ink = disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (picture == Picture::Up) {
    // a folder with an arrow pointing up out of it
    HBRUSH folder = CreateSolidBrush(disabled ? GetSysColor(COLOR_BTNFACE) : RGB(240, 200, 80));
    HGDIOBJ oldBrush = SelectObject(dc, folder);
    POINT tab[] = {{cx - 8, cy - 3}, {cx - 5, cy - 6}, {cx - 1, cy - 6}, {cx + 1, cy - 3}};
    Polygon(dc, tab, 4);
    Rectangle(dc, cx - 8, cy - 3, cx + 9, cy + 8);
    SelectObject(dc, oldBrush);
    DeleteObject(folder);
    HBRUSH arrowBrush = CreateSolidBrush(disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 110, 0));
    oldBrush = SelectObject(dc, arrowBrush);
    POINT arrow[] = {{cx + 3, cy - 9}, {cx + 8, cy - 3}, {cx + 5, cy - 3}, {cx + 5, cy + 4},
                     {cx + 1, cy + 4}, {cx + 1, cy - 3}, {cx - 2, cy - 3}};
    Polygon(dc, arrow, 7);
    SelectObject(dc, oldBrush);
    DeleteObject(arrowBrush);
  } else {
    // four tiles with a line of text beside each
    HBRUSH tile = CreateSolidBrush(disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(40, 90, 200));
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 2; ++col) {
        RECT t{cx - 8 + col * 9, cy - 7 + row * 8, cx - 4 + col * 9, cy - 3 + row * 8};
        FillRect(dc, &t, tile);
        MoveToEx(dc, cx - 3 + col * 9, cy - 5 + row * 8, nullptr);
        LineTo(dc, cx + 1 + col * 9, cy - 5 + row * 8);
      }
    DeleteObject(tile);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (d.itemState & ODS_FOCUS) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

HWND createToolTips(HWND parent) {
  return CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

void addToolTip(HWND tips, HWND parent, HWND button, const std::string& text) {
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = parent;
  ti.uId = reinterpret_cast<UINT_PTR>(button);
  std::string t = text;
  ti.lpszText = t.data();
  SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace ql::attach

#include "win/status_bar_win.h"

#include <commctrl.h>

#include "win/common_controls_win.h"

namespace ql::win {

bool StatusBar::create(HWND parent, int id, bool sizeGrip) {
  loadCommonControls(ICC_BAR_CLASSES);
  hwnd_ = createControl(STATUSCLASSNAMEA, parent, id, sizeGrip ? SBARS_SIZEGRIP : 0, RECT{});
  return hwnd_ != nullptr;
}

void StatusBar::setParts(const std::vector<int>& widths) {
  // The control wants the right edge of every part.
  std::vector<int> edges;
  int right = 0;
  for (int w : widths) {
    right = w < 0 ? -1 : right + w;
    edges.push_back(right);
    if (right < 0) break;
  }
  SendMessageA(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

int StatusBar::partCount() const { return static_cast<int>(SendMessageA(hwnd_, SB_GETPARTS, 0, 0)); }

void StatusBar::setText(int part, const std::string& text) {
  SendMessageA(hwnd_, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

std::string StatusBar::text(int part) const {
  const LRESULT info = SendMessageA(hwnd_, SB_GETTEXTLENGTHA, static_cast<WPARAM>(part), 0);
  std::string s(LOWORD(info) + 1u, '\0');
  SendMessageA(hwnd_, SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(s.data()));
  s.resize(LOWORD(info));
  return s;
}

void StatusBar::autoSize() { SendMessageA(hwnd_, WM_SIZE, 0, 0); }

int StatusBar::height() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  return r.bottom - r.top;
}

}  // namespace ql::win

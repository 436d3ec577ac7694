#include "win/window_place_win.h"

#include <algorithm>

#include "base/text.h"

namespace ql::win {

void placeSavedWindow(HWND window, const std::string& windowPos) {
  const auto f = split(windowPos, ',');
  if (f.size() == 5) {
    RECT r{static_cast<LONG>(leadingInt(f[1])), static_cast<LONG>(leadingInt(f[2])),
           static_cast<LONG>(leadingInt(f[3])), static_cast<LONG>(leadingInt(f[4]))};
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int w = std::min<int>(r.right - r.left, sw), h = std::min<int>(r.bottom - r.top, sh);
    int x = std::max<int>(0, r.left), y = std::max<int>(0, r.top);
    if (x + w > sw) x = sw - w;
    if (y + h > sh) y = sh - h;
    if (w > 100 && h > 80) {  // smaller is a broken entry, not a window anyone could use
      SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
      if (leadingInt(f[0]) == 2) ShowWindow(window, SW_MAXIMIZE);
      return;
    }
  }
  RECT r;
  GetWindowRect(window, &r);
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ql::win

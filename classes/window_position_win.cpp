/*
 * Positions a window centred on its owner or on the desktop, clamped into the work area. The twips
 * helpers scale by the screen's DPI.
 */
#include "classes/window_position_win.h"

#include <algorithm>

namespace ql::classes {

void centreOnOwner(HWND window, HWND owner) {
  RECT boxRect, ownerRect;
  GetWindowRect(window, &boxRect);
  if (!owner || !IsWindow(owner) || !GetWindowRect(owner, &ownerRect))
    GetWindowRect(GetDesktopWindow(), &ownerRect);
  const int w = boxRect.right - boxRect.left, h = boxRect.bottom - boxRect.top;
  int x = ownerRect.left + ((ownerRect.right - ownerRect.left) - w) / 2;
  int y = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - h) / 2;
  RECT screen;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  // Example: work area 0..1024, w 300, x 900 gives min(900, 724) = 724. A window wider than the
  // work area keeps its left edge at screen.left.
  x = std::max<int>(screen.left, std::min<int>(x, screen.right - w));
  y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - h));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
int twipsToPixels(int twips, int index) {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  // Falls back to 96 DPI. At 96, 1440 twips give 96 pixels and 15 twips give 1.
  return MulDiv(twips, dpi > 0 ? dpi : 96, 1440);
}
}  // namespace

int twipsX(int twips) { return twipsToPixels(twips, LOGPIXELSX); }
int twipsY(int twips) { return twipsToPixels(twips, LOGPIXELSY); }

}  // namespace ql::classes

#include "checker/checker_icons_win.h"

namespace ql::checker {
namespace {

struct Canvas {
  HDC dc = nullptr;
  HBITMAP color = nullptr, mask = nullptr;
  DWORD* pixels = nullptr;
  int size;
  // A 32-bit colour picture, so that the icon carries its transparency in the alpha channel
  // as well: image lists of 32-bit colour go by that rather than by the mask.
  explicit Canvas(int s) : size(s) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s;
    bi.bmiHeader.biHeight = -s;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    color = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
    mask = CreateBitmap(s, s, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);
  }
  // The mask: transparent everywhere but the circle.
  void circleMask(int l, int t, int r, int b) {
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, WHITENESS);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Ellipse(dc, l, t, r, b);
    SelectObject(dc, color);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
  }
  void fillEllipse(COLORREF c, int l, int t, int r, int b) {
    HBRUSH brush = CreateSolidBrush(c);
    HGDIOBJ old = SelectObject(dc, brush);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, l, t, r, b);
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  HICON finish() {
    GdiFlush();
    SelectObject(dc, mask);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        DWORD& p = pixels[y * size + x];
        p = GetPixel(dc, x, y) == RGB(0, 0, 0) ? (p | 0xFF000000u) : 0;
      }
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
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
};

}  // namespace

// An envelope on a round badge: blue when all is quiet, orange with new mail.
HICON checkerIcon(bool newMail, int size) {
  Canvas c(size);
  c.circleMask(0, 0, size, size);
  c.fillEllipse(newMail ? RGB(230, 110, 0) : RGB(30, 80, 170), 0, 0, size + 1, size + 1);
  const int l = size / 5, t = size * 3 / 10, r = size - size / 5, b = size - size * 3 / 10;
  HBRUSH paper = CreateSolidBrush(newMail ? RGB(255, 240, 120) : RGB(255, 255, 255));
  HPEN line = CreatePen(PS_SOLID, size >= 32 ? 2 : 1, newMail ? RGB(160, 60, 0) : RGB(30, 80, 170));
  SelectObject(c.dc, paper);
  SelectObject(c.dc, line);
  Rectangle(c.dc, l, t, r + 1, b + 1);
  MoveToEx(c.dc, l, t, nullptr);
  LineTo(c.dc, size / 2, (t + b) / 2 + 1);
  LineTo(c.dc, r, t);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(line);
  DeleteObject(paper);
  return c.finish();
}

// A green dot for an active account, a grey one for an inactive; a yellow ring while checked.
HICON rowStateIcon(int state) {
  Canvas c(16);
  c.circleMask(2, 2, 15, 15);
  const bool checking = state >= 2;
  if (checking) c.fillEllipse(RGB(250, 200, 0), 2, 2, 16, 16);
  const int in = checking ? 4 : 2;
  c.fillEllipse(state % 2 ? RGB(40, 170, 60) : RGB(160, 160, 160), in, in, 16 - in + (checking ? 0 : 0), 16 - in);
  return c.finish();
}

}  // namespace ql::checker

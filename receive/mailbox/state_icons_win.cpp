/*
 * Draws five 16 by 16 pictures, one per state index 0 to 4, into an off-screen memory DC and adds
 * each to a masked image list. picture first paints the whole square in the mask colour, so
 * whatever it leaves untouched comes out transparent. It then draws either a blue down arrow for
 * state 4, or an envelope that is pale for states 2 and 3 and yellow for 0 and 1, with a red cross
 * added for 1 and 3. The DC and each bitmap live only while their picture is drawn; the list goes
 * to the caller.
 */
#include "receive/mailbox/state_icons_win.h"

namespace ql::receive::mailbox {
namespace {

constexpr int kSize = 16;
constexpr COLORREF kMask = RGB(255, 0, 255);

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, c);
  // The old pen is selected back before DeleteObject, because a pen still selected into a DC must
  // not be deleted.
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// An envelope: filled body, dark border, the flap's two lines.
void envelope(HDC dc, COLORREF body) {
  fill(dc, {1, 4, 15, 13}, RGB(64, 64, 64));
  fill(dc, {2, 5, 14, 12}, body);
  line(dc, 2, 5, 8, 9, RGB(64, 64, 64), 1);
  line(dc, 8, 9, 14, 5, RGB(64, 64, 64), 1);
}

void picture(HDC dc, int state) {
  fill(dc, {0, 0, kSize, kSize}, kMask);
  if (state == 4) {  // an arrow down: the mail is coming in
    fill(dc, {6, 1, 10, 8}, RGB(0, 90, 200));
    POINT tip[] = {{2, 8}, {14, 8}, {8, 15}};
    HBRUSH b = CreateSolidBrush(RGB(0, 90, 200));
    HPEN p = CreatePen(PS_SOLID, 1, RGB(0, 90, 200));
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, tip, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
    return;
  }
  // State 4 has already returned, so this is true for states 2 and 3 only.
  const bool read = state >= 2;
  envelope(dc, read ? RGB(235, 235, 235) : RGB(255, 220, 60));
  if (state == 1 || state == 3) {  // a red cross over it
    line(dc, 3, 3, 13, 14, RGB(210, 0, 0), 2);
    line(dc, 13, 3, 3, 14, RGB(210, 0, 0), 2);
  }
}

}  // namespace

HIMAGELIST createStateImages() {
  // Room for the five pictures up front, and a grow count of 0.
  HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 5, 0);
  if (!list) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (int state = 0; state < 5; ++state) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSize, kSize);
    HGDIOBJ old = SelectObject(dc, bitmap);
    picture(dc, state);
    // The bitmap is selected out of the DC before it is handed to ImageList_AddMasked and then
    // deleted.
    SelectObject(dc, old);
    ImageList_AddMasked(list, bitmap, kMask);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

}  // namespace ql::receive::mailbox

/*
 * Tests TitleButton, a button drawn in a window's caption bar once subClass attaches it. While the
 * mouse is captured, the pressed look follows the pointer, and a release over the button calls
 * onClick once. The button is drawn again whenever the frame is repainted, at the place
 * positionFromRight gives and in its style, and a window can carry only one button. All checks
 * compare pixels read from the window DC, so each window is shown and painted before it is
 * examined.
 */
#include "classes/title_button_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "win/testing/window_testing_win.h"
#include "win/message_window_win.h"

namespace {

using ql::classes::TitleButton;

// The pixels of `r` (window coordinates) as the window shows them now.
std::vector<COLORREF> pixels(HWND hwnd, const RECT& r) {
  // Reads row by row, left to right, so two reads of the same rectangle can be compared element
  // for element.
  std::vector<COLORREF> out;
  HDC dc = GetWindowDC(hwnd);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(hwnd, dc);
  return out;
}

class CaptionWindow : public ql::win::MessageWindow {
 public:
  // A popup with only a caption bar, which gives the button a frame to be drawn in.
  CaptionWindow() {
    create("QlCaptionButtonTest", "Knopf", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 320, 200);
    // shown and painted before the test looks at it
    ql::win::pumpUntil([] { return false; }, 300);
  }
};

// WM_NCLBUTTONDOWN carries screen coordinates, so the window point is offset by the window's
// top-left corner.
LPARAM screenPoint(HWND hwnd, POINT windowPoint) {
  RECT w;
  GetWindowRect(hwnd, &w);
  return MAKELPARAM(w.left + windowPoint.x, w.top + windowPoint.y);
}
// The mouse messages that follow the press carry client coordinates, so the same window point is
// converted from screen to client.
LPARAM clientPoint(HWND hwnd, POINT windowPoint) {
  RECT w;
  GetWindowRect(hwnd, &w);
  POINT p{w.left + windowPoint.x, w.top + windowPoint.y};
  ScreenToClient(hwnd, &p);
  return MAKELPARAM(p.x, p.y);
}

// Repaints the non-client area at once, so the caption and its button are drawn before any pixels
// are read.
void redrawFrame(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); }

TEST(CaptionButton, PressedLookFollowsThePointerAndReleaseInsideClicks) {
  CaptionWindow window;
  HWND hwnd = window.hwnd();
  TitleButton button;
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  ASSERT_TRUE(button.subClass(hwnd));
  redrawFrame(hwnd);
  const RECT r = button.buttonRect();
  ASSERT_FALSE(IsRectEmpty(&r));
  const POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // 40 pixels left of the button, on the same row.
  const POINT outside{r.left - 40, inside.y};
  const auto normal = pixels(hwnd, r);
  ASSERT_NE(normal.front(), CLR_INVALID);  // the caption bar is drawn and can be read

  // The press is sent with the caption hit-test code; the button must take the capture and draw
  // itself pressed.
  SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, screenPoint(hwnd, inside));
  EXPECT_EQ(GetCapture(), hwnd);
  const auto pressed = pixels(hwnd, r);
  EXPECT_NE(pressed, normal);
  SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(hwnd, outside));
  EXPECT_EQ(pixels(hwnd, r), normal);
  EXPECT_EQ(GetCapture(), hwnd);  // still held
  SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(hwnd, inside));
  EXPECT_EQ(pixels(hwnd, r), pressed);
  EXPECT_EQ(clicks, 0);
  // Releasing inside gives exactly one click, gives up the capture and restores the normal look.
  SendMessageA(hwnd, WM_LBUTTONUP, 0, clientPoint(hwnd, inside));
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(GetCapture(), hwnd);
  EXPECT_EQ(pixels(hwnd, r), normal);

  // released beside the button: no click
  SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, screenPoint(hwnd, inside));
  SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(hwnd, outside));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, clientPoint(hwnd, outside));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(pixels(hwnd, r), normal);
}

TEST(CaptionButton, IsDrawnAgainWithTheFrameInItsStyleAndPlace) {
  CaptionWindow window;
  HWND hwnd = window.hwnd();
  RECT r;
  {
    // A button attached only long enough to learn where the rightmost place is. Leaving the block
    // removes it, so the pixels read next show the bare caption.
    TitleButton probe;
    ASSERT_TRUE(probe.subClass(hwnd));
    r = probe.buttonRect();
  }
  redrawFrame(hwnd);
  const auto bare = pixels(hwnd, r);
  ASSERT_NE(bare.front(), CLR_INVALID);

  std::vector<std::vector<COLORREF>> looks;
  for (int style : {TitleButton::Close, TitleButton::Help}) {
    TitleButton button;
    button.style = style;
    ASSERT_TRUE(button.subClass(hwnd));
    // the frame is painted anew: the button comes back on top of it
    redrawFrame(hwnd);
    looks.push_back(pixels(hwnd, r));
    EXPECT_NE(looks.back(), bare);
    // moved one place to the left, it leaves the rightmost place bare
    button.positionFromRight = 2;
    button.refresh();
    UpdateWindow(hwnd);
    EXPECT_EQ(pixels(hwnd, r), bare);
    const RECT left = button.buttonRect();
    EXPECT_EQ(left.right, r.left);
    EXPECT_EQ(pixels(hwnd, left), looks.back());
  }
  // The Close and Help styles must look different.
  EXPECT_NE(looks[0], looks[1]);
}

TEST(CaptionButton, CloseButtonShowsACross) {
  CaptionWindow window;
  HWND hwnd = window.hwnd();
  TitleButton button;
  ASSERT_TRUE(button.subClass(hwnd));
  redrawFrame(hwnd);
  const RECT r = button.buttonRect();
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A sixth of the button's smaller side, so the tested points lie on the diagonals well inside
  // the button.
  const int d = std::min(r.right - r.left, r.bottom - r.top) / 6;
  // the middle and a point on each of the four arms, in the button's text colour
  const POINT onCross[] = {{cx, cy}, {cx - d, cy - d}, {cx + d, cy + d}, {cx + d, cy - d}, {cx - d, cy + d}};
  HDC dc = GetWindowDC(hwnd);
  for (const POINT& p : onCross) {
    COLORREF c = GetPixel(dc, p.x, p.y);
    // lines may be a pixel off the exact diagonal: one of the neighbours will do
    for (const POINT n : {POINT{p.x - 1, p.y}, POINT{p.x + 1, p.y}}) {
      if (c != GetSysColor(COLOR_BTNTEXT)) c = GetPixel(dc, n.x, n.y);
    }
    EXPECT_EQ(c, GetSysColor(COLOR_BTNTEXT)) << p.x - cx << "," << p.y - cy;
  }
  ReleaseDC(hwnd, dc);
}

TEST(CaptionButton, OneButtonPerWindowAndReleaseRestoresTheWindow) {
  CaptionWindow window;
  HWND hwnd = window.hwnd();
  const LONG_PTR original = GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
  {
    TitleButton first, second;
    ASSERT_TRUE(first.subClass(hwnd));
    EXPECT_NE(GetPropA(hwnd, "nvCapBtn"), nullptr);
    // A second button on the same window is refused while the first one holds the "nvCapBtn"
    // property.
    EXPECT_FALSE(second.subClass(hwnd));
  }
  // Destroying both buttons removes the property and restores the original window procedure.
  EXPECT_EQ(GetPropA(hwnd, "nvCapBtn"), nullptr);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), original);
}

}  // namespace

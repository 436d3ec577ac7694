/*
 * Adds a button to another window's caption bar by replacing that window's procedure and storing
 * `this` in a window property, so the static windowProc can find the instance. onMessage lets the
 * old procedure paint the frame first and then draws the button over it. A press on the button
 * takes mouse capture, mouse moves switch the pressed look, and releasing over the button calls
 * onClick. subClass must come first, and release, called by WM_NCDESTROY or the destructor,
 * restores the old procedure and removes the property.
 */
#include "classes/title_button_win.h"

#include <algorithm>

namespace ql::classes {
namespace {
// subClass refuses a window that already carries this property, so a window gets at most one
// TitleButton.
constexpr const char* kProperty = "nvCapBtn";

UINT drawFlags(int style) {
  switch (style) {
    case TitleButton::Minimise: return DFCS_CAPTIONMIN;
    case TitleButton::Maximise: return DFCS_CAPTIONMAX;
    case TitleButton::Restore: return DFCS_CAPTIONRESTORE;
    case TitleButton::Help: return DFCS_CAPTIONHELP;
    // Style values not handled above get the close glyph.
    default: return DFCS_CAPTIONCLOSE;
  }
}
// The system draws the caption glyphs with the font "Marlett"; where it is missing (Wine
// without its own fonts) the glyph comes out as a plain letter.
int CALLBACK noteFontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM p) {
  *reinterpret_cast<bool*>(p) = true;
  // Returning 0 stops the enumeration at the first match, since one match is enough.
  return 0;
}

bool haveGlyphFont() {
  // Evaluated once per process, so a font installed later is not noticed.
  static const bool found = [] {
    HDC dc = GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, "Marlett");
    bool any = false;
    EnumFontFamiliesExA(dc, &lf, &noteFontFound, reinterpret_cast<LPARAM>(&any), 0);
    ReleaseDC(nullptr, dc);
    return any;
  }();
  return found;
}

// A push button with a cross, moved by a pixel while pressed, as the system's close glyph.
void drawCloseCross(HDC dc, const RECT& r, bool pressed) {
  RECT face = r;
  DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Example: a 16x14 rectangle gives min 14, 14/2-1 = 6, so side is 6 and the pen is max(1, 6/4) =
  // 1 wide.
  const int side = std::max(4, std::min(w, h) / 2 - 1);
  const int shift = pressed ? 1 : 0;
  const int left = r.left + (w - side) / 2 + shift, top = r.top + (h - side) / 2 + shift;
  HPEN pen = CreatePen(PS_SOLID, std::max(1, side / 4), GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, left, top, nullptr);
  LineTo(dc, left + side, top + side);
  // Starts one pixel in and ends one pixel out so that it mirrors the first stroke, because LineTo
  // leaves out its end point.
  MoveToEx(dc, left + side - 1, top, nullptr);
  LineTo(dc, left - 1, top + side);
  SelectObject(dc, old);
  DeleteObject(pen);
}
}  // namespace

TitleButton::~TitleButton() { release(); }

bool TitleButton::subClass(HWND hwnd) {
  // Refuses when this object already holds a window, or when the handle is null, dead or already
  // carries a button.
  if (hwnd_ || !hwnd || !IsWindow(hwnd) || GetPropA(hwnd, kProperty)) return false;
  // The property is set before the procedure is swapped, so windowProc finds the instance from the
  // first message on.
  SetPropA(hwnd, kProperty, this);
  hwnd_ = hwnd;
  oldProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TitleButton::windowProc)));
  // SWP_FRAMECHANGED makes the frame repaint, so the button appears without waiting for another
  // non-client paint.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  return true;
}

void TitleButton::release() {
  if (!hwnd_) return;
  if (IsWindow(hwnd_)) {
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
    RemovePropA(hwnd_, kProperty);
    if (held_ && GetCapture() == hwnd_) ReleaseCapture();
  }
  hwnd_ = nullptr;
  held_ = false;
}

void TitleButton::refresh() {
  if (hwnd_ && IsWindow(hwnd_)) RedrawWindow(hwnd_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

RECT TitleButton::buttonRect() const {
  RECT r{};
  // An empty rectangle means hidden; draw and hit both treat it that way.
  if (!hwnd_ || (IsIconic(hwnd_) && !drawWhenMinimized)) return r;
  const LONG style = GetWindowLongA(hwnd_, GWL_STYLE);
  const LONG exStyle = GetWindowLongA(hwnd_, GWL_EXSTYLE);
  const bool small = (exStyle & WS_EX_TOOLWINDOW) && !IsIconic(hwnd_);
  const int cx = GetSystemMetrics(small ? SM_CXSMSIZE : SM_CXSIZE);
  const int cy = GetSystemMetrics(small ? SM_CYSMSIZE : SM_CYSIZE);
  const int caption = GetSystemMetrics(small ? SM_CYSMCAPTION : SM_CYCAPTION);
  int frameX, frameY;
  if (style & WS_THICKFRAME) {
    frameX = GetSystemMetrics(SM_CXSIZEFRAME);
    frameY = GetSystemMetrics(SM_CYSIZEFRAME);
  } else {
    frameX = GetSystemMetrics(SM_CXEDGE) + 1;
    frameY = GetSystemMetrics(SM_CYEDGE) + 1;
  }
  RECT window;
  GetWindowRect(hwnd_, &window);
  const int width = cx - 2, height = cy - 4;
  // Example: window 400 wide, frameX 4, cx 18 gives width 16; positionFromRight 1 spans 380..396,
  // and 2 spans 364..380.
  r.right = (window.right - window.left) - frameX - (positionFromRight - 1) * width;
  r.left = r.right - width;
  // Centres the button in the caption. Example: caption 19 and cy 18 give height 14 and top frameY
  // + 2.
  r.top = frameY + (caption - 1 - height) / 2;
  r.bottom = r.top + height;
  return r;
}

void TitleButton::draw(bool pressedLook) {
  // Stored even when nothing is drawn, so pressed() reports the last requested look.
  pressedLook_ = pressedLook;
  RECT r = buttonRect();
  if (IsRectEmpty(&r)) return;
  // A window DC, because the button sits in the non-client area and buttonRect is in window
  // coordinates.
  HDC dc = GetWindowDC(hwnd_);
  if (style == Close && !haveGlyphFont()) {
    drawCloseCross(dc, r, pressedLook);
  } else {
    DrawFrameControl(dc, &r, DFC_CAPTION, drawFlags(style) | (pressedLook ? DFCS_PUSHED : 0));
  }
  ReleaseDC(hwnd_, dc);
}

bool TitleButton::hit(POINT screen) const {
  RECT r = buttonRect();
  RECT window;
  GetWindowRect(hwnd_, &window);
  // Converts the screen point to window coordinates so it can be compared with buttonRect.
  POINT p{screen.x - window.left, screen.y - window.top};
  return !IsRectEmpty(&r) && PtInRect(&r, p);
}

LRESULT CALLBACK TitleButton::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // After release the property is gone, so a late message goes to DefWindowProcA.
  auto* self = static_cast<TitleButton*>(GetPropA(hwnd, kProperty));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->onMessage(msg, wParam, lParam);
}

LRESULT TitleButton::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Local copies, because release() at WM_NCDESTROY clears hwnd_ before the message is forwarded.
  HWND hwnd = hwnd_;
  WNDPROC old = oldProc_;
  switch (msg) {
    case WM_NCPAINT:
    case WM_STYLECHANGED: {
      LRESULT r = CallWindowProcA(old, hwnd, msg, wParam, lParam);
      // Drawn after the default painting so the button stays on top; the pressed look survives
      // only while the button is held.
      draw(held_ && pressedLook_);
      return r;
    }
    case WM_NCACTIVATE: {
      LRESULT r = CallWindowProcA(old, hwnd, msg, wParam, lParam);
      draw(held_ && pressedLook_);
      // When deactivating, returning 1 lets the deactivation go ahead whatever the old procedure
      // answered.
      return wParam ? r : 1;
    }
    case WM_NCLBUTTONDOWN: {
      // The casts to short keep negative coordinates, as on monitors to the left of or above the
      // primary one.
      POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (wParam == HTCAPTION && hit(p)) {
        held_ = true;
        SetCapture(hwnd);
        draw(true);
        // Returning 0 keeps the default caption handling (moving the window) from starting.
        return 0;
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (held_) {
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // Under capture, WM_MOUSEMOVE coordinates are client-relative; hit wants screen
        // coordinates.
        ClientToScreen(hwnd, &p);
        const bool inside = hit(p);
        // Redraws only when the pointer crosses the button's edge.
        if (inside != pressedLook_) draw(inside);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (held_) {
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &p);
        // held_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED this causes does not
        // redraw again.
        held_ = false;
        ReleaseCapture();
        draw(false);
        // A release outside the button ends the press without a click; an empty onClick is
        // skipped.
        if (hit(p) && onClick) onClick();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      // Capture taken by another window ends the press without a click.
      if (held_ && reinterpret_cast<HWND>(lParam) != hwnd) {
        held_ = false;
        draw(false);
      }
      break;
    case WM_NCDESTROY:
      // Restores the old procedure before forwarding, so the final message reaches it through the
      // local copies.
      release();
      return CallWindowProcA(old, hwnd, msg, wParam, lParam);
    default:
      break;
  }
  return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

}  // namespace ql::classes

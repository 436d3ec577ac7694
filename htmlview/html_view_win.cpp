/*
 * Hosts a rendered HTML document in a Win32 child window. windowProc ties each window to a heap
 * HtmlView from WM_NCCREATE to WM_NCDESTROY and forwards its messages to onMessage. Content flows
 * from setHtml to relayout (parse and style), then layoutForWidth (layout at the client width),
 * then updateScrollBars, and paint draws layout_ shifted by scrollX_ and scrollY_. The mouse and
 * key handlers turn client points into document points, update selection_ or the scroll position,
 * and report clicked links to a handler or to the parent through WM_NOTIFY. Every new layout
 * clears selection_, because its piece indices refer to the previous layout.
 */
#include "htmlview/html_view_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "htmlview/engine/parser.h"
#include "htmlview/engine/text.h"

namespace ql::html {
namespace {

constexpr int kLineStep = 20;  // pixels an arrow key or a wheel line scrolls

}  // namespace

// The static flag makes later calls cheap. A class that is already registered
// (ERROR_CLASS_ALREADY_EXISTS) still counts as success.
bool HtmlView::registerClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kHtmlViewClass;
  registered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

// The control id travels in the HMENU argument, as Windows expects for child windows, and
// GetDlgCtrlID returns it later for WM_NOTIFY.
HWND HtmlView::create(HWND parent, int id, const RECT& r, DWORD style, DWORD exStyle) {
  if (!registerClass()) return nullptr;
  return CreateWindowExA(exStyle, kHtmlViewClass, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// The class name check keeps the GWLP_USERDATA of unrelated windows from being read as an
// HtmlView. The pointer is null again after WM_NCDESTROY.
HtmlView* HtmlView::of(HWND hwnd) {
  char cls[64] = {};
  if (!hwnd || !GetClassNameA(hwnd, cls, sizeof cls) || std::strcmp(cls, kHtmlViewClass) != 0) return nullptr;
  return reinterpret_cast<HtmlView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcA. The object is
// deleted at WM_NCDESTROY, and the user data is zeroed first so that of() cannot return the freed
// pointer.
LRESULT CALLBACK HtmlView::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new HtmlView(hwnd)));
  }
  auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    delete view;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return view->onMessage(msg, wParam, lParam);
}

RECT HtmlView::clientRect() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r;
}

// The bytes are kept so that relayout can parse them again when the defaults or the picture
// setting change.
void HtmlView::setHtml(std::string_view bytes, std::string_view charset) {
  bytes_.assign(bytes);
  charset_.assign(charset);
  scrollX_ = scrollY_ = 0;
  relayout();
}

void HtmlView::setDefaults(const StyleDefaults& defaults) {
  defaults_ = defaults;
  relayout();
}

// Resetting laidOutWidth_ to -1 makes layoutForWidth lay out again even when the width is
// unchanged, because the document itself is new.
void HtmlView::relayout() {
  document_ = parseHtmlBytes(bytes_, charset_);
  resolveStyles(document_, defaults_);
  selection_ = {};
  all_ = false;
  laidOutWidth_ = -1;
  layoutForWidth(clientRect().right);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Widths below 40 are raised to 40, so a zero-width client still gets a layout. A repeated call at
// the width already laid out does nothing.
void HtmlView::layoutForWidth(int width) {
  width = std::max(width, 40);
  if (width == laidOutWidth_) return;
  laidOutWidth_ = width;
  // positions of the old layout mean nothing in the new one
  selection_ = {};
  LayoutOptions options;
  options.viewportWidth = width;
  options.defaults = defaults_;
  options.images = showPictures_ ? &pictures_ : nullptr;
  layout_ = layoutDocument(document_, fonts_, options);
  updateScrollBars();
}

// A range of 0..height-1 with a page of the client height lets Windows place the thumb at most at
// height minus client height, which is the same limit maxY clamps to: a 1000 px document in a 400
// px client scrolls from 0 to 600. Positions are clamped here because a new layout or size can
// shrink the range.
void HtmlView::updateScrollBars() {
  RECT r = clientRect();
  int maxY = std::max(0, layout_.height - static_cast<int>(r.bottom));
  int maxX = std::max(0, layout_.width - static_cast<int>(r.right));
  scrollY_ = std::clamp(scrollY_, 0, maxY);
  scrollX_ = std::clamp(scrollX_, 0, maxX);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = std::max(0, layout_.height - 1);
  si.nPage = static_cast<UINT>(std::max<LONG>(0, r.bottom));
  si.nPos = scrollY_;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  si.nMax = std::max(0, layout_.width - 1);
  si.nPage = static_cast<UINT>(std::max<LONG>(0, r.right));
  si.nPos = scrollX_;
  SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
}

// Both axes are clamped to how far the document overflows the client area, so a document narrower
// than the client keeps x at 0. Nothing repaints when the clamped position is unchanged.
void HtmlView::scrollTo(int x, int y) {
  RECT r = clientRect();
  x = std::clamp(x, 0, std::max(0, layout_.width - static_cast<int>(r.right)));
  y = std::clamp(y, 0, std::max(0, layout_.height - static_cast<int>(r.bottom)));
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  SetScrollPos(hwnd_, SB_VERT, scrollY_, TRUE);
  SetScrollPos(hwnd_, SB_HORZ, scrollX_, TRUE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// The old position is saved and requested again after the new layout, clamped to that layout's
// extent.
void HtmlView::setShowPictures(bool on) {
  if (on == showPictures_) return;
  showPictures_ = on;
  int x = scrollX_, y = scrollY_;
  relayout();
  scrollTo(x, y);
}

namespace {

// Searches depth first in document order. Any element matches by id, and an <a> also matches by
// name; the first match in the tree wins.
const Node* anchorNamed(const Node& n, std::string_view name) {
  if (n.isElement()) {
    const std::string* id = n.attribute("id");
    const std::string* anchorName = n.is("a") ? n.attribute("name") : nullptr;
    if ((id && *id == name) || (anchorName && *anchorName == name)) return &n;
  }
  for (const auto& c : n.children)
    if (const Node* found = anchorNamed(*c, name)) return found;
  return nullptr;
}

// Numbers the nodes in pre-order, so a smaller number means earlier in document order. Emplacing
// before recursing gives the root 0.
void numberInOrder(const Node& n, std::unordered_map<const Node*, int>& order) {
  order.emplace(&n, static_cast<int>(order.size()));
  for (const auto& c : n.children) numberInOrder(*c, order);
}

}  // namespace

bool HtmlView::scrollToAnchor(std::string_view name) {
  if (name.empty() || !document_.root) return false;
  const Node* target = anchorNamed(*document_.root, name);
  if (!target) return false;
  // the first thing laid out at or after the element in document order: its own box or text,
  // or for an empty <a name> what follows it
  std::unordered_map<const Node*, int> order;
  numberInOrder(*document_.root, order);
  // Example: an empty <a name="x"> numbered 10 has no box or piece. If node 11 has pieces at y 500
  // and 520, consider picks order 11 with the smaller top, so the view scrolls to y 500. When
  // nothing is laid out at or after the target, y stays 0 and the view goes to the top.
  const int from = order[target];
  int best = -1, y = 0;
  auto consider = [&](const Node* n, int top) {
    auto it = n ? order.find(n) : order.end();
    if (it == order.end() || it->second < from) return;
    if (best < 0 || it->second < best || (it->second == best && top < y)) {
      best = it->second;
      y = top;
    }
  };
  for (const ElementBox& b : layout_.boxes) consider(b.node, b.border.y);
  for (const Piece& p : layout_.pieces) consider(p.node, p.rect.y);
  scrollTo(scrollX_, y);
  return true;
}

// all_ tells copying to use the whole document text rather than the pieces between the two
// positions.
void HtmlView::selectAll() {
  selection_ = {firstTextPosition(layout_), lastTextPosition(layout_)};
  all_ = true;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void HtmlView::clearSelection() {
  selection_ = {};
  all_ = false;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

std::string HtmlView::selectedText() const {
  if (all_) return documentText(document_);
  return ql::html::selectedText(layout_, selection_);
}

// Example: "a\nb" becomes "a\r\nb". The allocation includes the terminating wide zero. Once
// SetClipboardData succeeds the clipboard owns mem, so it is freed here only on failure.
bool HtmlView::copy() {
  std::string text = selectedText();
  if (text.empty()) return false;
  // the clipboard's text has CR LF line ends
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::wstring wide = toWide(crlf);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (!mem) return false;
  std::memcpy(GlobalLock(mem), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  if (!OpenClipboard(hwnd_)) {
    GlobalFree(mem);
    return false;
  }
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  CloseClipboard();
  if (!ok) GlobalFree(mem);
  return ok;
}

// Client coordinates become document coordinates by adding the scroll offsets. GET_X_LPARAM keeps
// the negative values of captured moves outside the window.
POINT HtmlView::documentPoint(LPARAM lParam) const {
  return {GET_X_LPARAM(lParam) + scrollX_, GET_Y_LPARAM(lParam) + scrollY_};
}

// Only the clip area is filled and copied to the screen. The bitmap spans the whole client so that
// clip coordinates can be used unchanged. The background is filled here because paintLayout leaves
// it to the caller, and the selection follows the system highlight colours.
void HtmlView::paint(HDC dc, const RECT& clip) {
  RECT r = clientRect();
  int w = std::max<int>(1, r.right), h = std::max<int>(1, r.bottom);
  // painted off screen first, so that scrolling does not flicker
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  HBRUSH canvas = CreateSolidBrush(colourRef(layout_.background));
  FillRect(mem, &clip, canvas);
  DeleteObject(canvas);
  PaintColours colours;
  colours.selectionBack = GetSysColor(COLOR_HIGHLIGHT);
  colours.selectionText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  paintLayout(mem, layout_, -scrollX_, -scrollY_, clip, fonts_, showPictures_ ? &pictures_ : nullptr, &selection_,
              colours);
  BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, mem, clip.left, clip.top, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

// Page keys move by the client height less one line, keeping one line of overlap: a 400 px client
// pages 380 px, and a client below 40 px still pages 20 px. End asks for layout_.height and lets
// scrollTo clamp it to the bottom. Ctrl+Insert copies like Ctrl+C.
void HtmlView::onKey(WPARAM key) {
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  RECT r = clientRect();
  int page = std::max(static_cast<int>(r.bottom) - kLineStep, kLineStep);
  switch (key) {
    case VK_UP: scrollTo(scrollX_, scrollY_ - kLineStep); break;
    case VK_DOWN: scrollTo(scrollX_, scrollY_ + kLineStep); break;
    case VK_LEFT: scrollTo(scrollX_ - kLineStep, scrollY_); break;
    case VK_RIGHT: scrollTo(scrollX_ + kLineStep, scrollY_); break;
    case VK_PRIOR: scrollTo(scrollX_, scrollY_ - page); break;
    case VK_NEXT: scrollTo(scrollX_, scrollY_ + page); break;
    case VK_HOME: scrollTo(ctrl ? scrollX_ : 0, 0); break;
    case VK_END: scrollTo(scrollX_, layout_.height); break;
    case 'A':
      if (ctrl) selectAll();
      break;
    case 'C':
    case VK_INSERT:
      if (ctrl) copy();
      break;
    default: break;
  }
}

// The thumb position comes from nTrackPos, a full 32-bit value, rather than the 16-bit position in
// wParam. SB_BOTTOM asks for nMax and lets scrollTo clamp it. Other codes, such as SB_ENDSCROLL,
// leave the view alone.
void HtmlView::onScroll(int bar, WPARAM wParam) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd_, bar, &si);
  int pos = bar == SB_VERT ? scrollY_ : scrollX_;
  int page = std::max(static_cast<int>(si.nPage) - kLineStep, kLineStep);
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  if (bar == SB_VERT) scrollTo(scrollX_, pos);
  else scrollTo(pos, scrollY_);
}

LRESULT HtmlView::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // A width of 0 keeps the current layout and only refreshes the scroll bars.
    case WM_SIZE: {
      int width = LOWORD(lParam);
      if (width > 0 && width != laidOutWidth_) layoutForWidth(width);
      else updateScrollBars();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    // paint covers the whole clip area itself, so skipping the erase avoids a flash of background.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      paint(dc, ps.rcPaint);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      paint(reinterpret_cast<HDC>(wParam), clientRect());
      return 0;
    }
    // Without these codes, a dialog would keep the arrow keys and characters for its own
    // navigation.
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      onKey(wParam);
      return 0;
    case WM_CHAR:
      return 0;  // Ctrl+A and Ctrl+C were taken as keys
    case WM_COPY:
      copy();
      return 0;
    case WM_VSCROLL:
      onScroll(SB_VERT, wParam);
      return 0;
    case WM_HSCROLL:
      onScroll(SB_HORZ, wParam);
      return 0;
    // One notch (WHEEL_DELTA) scrolls three lines, 60 px. A positive delta scrolls up.
    case WM_MOUSEWHEEL: {
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      scrollTo(scrollX_, scrollY_ - notches * 3 * kLineStep);
      return 0;
    }
    // Capture keeps WM_MOUSEMOVE and WM_LBUTTONUP arriving while a drag leaves the window.
    // Shift+click moves only the focus, which extends the existing selection. A plain press sets
    // the anchor and focus to the same position, an empty selection until the mouse moves.
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd_);
      SetCapture(hwnd_);
      POINT p = documentPoint(lParam);
      pressedLink_ = linkAt(layout_, p.x, p.y);
      TextPosition at = textPositionAt(layout_, fonts_, p.x, p.y);
      if (wParam & MK_SHIFT && selection_.anchor.valid()) {
        selection_.focus = at;
      } else {
        selection_ = {at, at};
      }
      all_ = false;
      dragging_ = true;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!dragging_) return 0;
      // Example: a y of -15 scrolls 15 px up, so the further the pointer goes past the edge, the
      // faster the view scrolls. Only vertical edges scroll.
      int y = GET_Y_LPARAM(lParam);
      RECT r = clientRect();
      // dragging past the edge scrolls on
      if (y < 0) scrollTo(scrollX_, scrollY_ + y);
      else if (y > r.bottom) scrollTo(scrollX_, scrollY_ + (y - r.bottom));
      POINT p = documentPoint(lParam);
      TextPosition at = textPositionAt(layout_, fonts_, p.x, p.y);
      if (!(at == selection_.focus)) {
        selection_.focus = at;
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    }
    // A link counts as clicked only when it is pressed and released on the same link with an empty
    // selection, so dragging across link text selects it instead.
    case WM_LBUTTONUP: {
      if (!dragging_) return 0;
      dragging_ = false;
      ReleaseCapture();
      POINT p = documentPoint(lParam);
      int link = linkAt(layout_, p.x, p.y);
      if (link >= 0 && link == pressedLink_ && selection_.empty() && linkHandler_) {
        Link clicked = layout_.links[link];  // the handler may load another document
        linkHandler_(clicked);
      } else if (link >= 0 && link == pressedLink_ && selection_.empty()) {
        HtmlViewLink n{};
        n.header.hwndFrom = hwnd_;
        n.header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
        n.header.code = kHtmlViewLinkClicked;
        // The href points into layout_ and is valid only for the duration of the SendMessageA
        // call.
        n.href = layout_.links[link].href.c_str();
        n.index = link;
        SendMessageA(GetParent(hwnd_), WM_NOTIFY, n.header.idFrom, reinterpret_cast<LPARAM>(&n));
      }
      pressedLink_ = -1;
      return 0;
    }
    // Losing capture to another window ends the drag without a WM_LBUTTONUP.
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return 0;
    // The cursor position is converted to document coordinates, so the hand shows over link pieces
    // at any scroll position. Returning TRUE stops DefWindowProcA from setting the class cursor.
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        bool onLink = linkAt(layout_, p.x + scrollX_, p.y + scrollY_) >= 0;
        SetCursor(LoadCursor(nullptr, onLink ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

}  // namespace ql::html

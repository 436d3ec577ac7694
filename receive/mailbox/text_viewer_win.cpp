/*
 * Shows a text in a modal window over its owner. showTextViewer creates the TextViewer window,
 * makes the owner its owner and centres it over that window. It then calls build() to fill the
 * rich text control and the status bar, disables the owner and runs its own message loop until
 * WM_DESTROY sets `closed`. Copy, Select All and Esc are handled by onMessage and by that loop.
 */
#include "receive/mailbox/text_viewer_win.h"

#include <richedit.h>

#include "receive/mailbox/mailbox_commands.h"
#include "win/message_window_win.h"
#include "win/rich_text_view_win.h"
#include "win/status_bar_win.h"

namespace ql::receive::mailbox {
namespace {

class TextViewer : public win::MessageWindow {
 public:
  // Holds only a reference: the content must outlive the viewer, which showTextViewer ensures by
  // not returning before its loop ends.
  explicit TextViewer(const ViewerContent& c) : c_(c) {}
  // Set on WM_DESTROY; it is the only way out of the loop in showTextViewer short of GetMessage
  // failing or WM_QUIT.
  bool closed = false;

  void build() {
    RECT r{};
    GetClientRect(hwnd(), &r);
    text_.create(hwnd(), kIdViewerText, r);
    // Courier New 9 point, and no word wrap unless asked: a target line width of 1 twip... wide.
    font_ = CreateFontA(-MulDiv(9, GetDeviceCaps(GetDC(hwnd()), LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                        ANSI_CHARSET, 0, 0, 0, FIXED_PITCH, "Courier New");
    SendMessageA(text_.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    SendMessageA(text_.hwnd(), EM_EXLIMITTEXT, 0, 100000);
    SendMessageA(text_.hwnd(), EM_SETTARGETDEVICE, 0, c_.wordWrap ? 0 : 1);
    status_.create(hwnd(), kIdViewerStatus, false);
    // Right edges at 120 and 360 pixels; -1 stretches the last panel to the window's edge.
    status_.setParts({120, 360, -1});
    for (std::size_t i = 0; i < c_.panels.size() && i < 3; ++i) status_.setText(static_cast<int>(i), " " + c_.panels[i]);
    // A longer text shows only its first 100000 bytes: 150000 bytes shows 100000.
    if (c_.rtf) text_.setRtf(c_.text.size() > 100000 ? c_.text.substr(0, 100000) : c_.text);
    else text_.setPlainText(c_.text.size() > 100000 ? c_.text.substr(0, 100000) : c_.text);
    layout();
  }

  ~TextViewer() override {
    if (font_) DeleteObject(font_);
  }

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_SIZE:
        layout();
        return 0;
      case WM_CONTEXTMENU: {
        HMENU m = CreatePopupMenu();
        AppendMenuA(m, MF_STRING, kCmdViewerCopy, "&Kopieren");
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, kCmdViewerSelectAll, "&Alles markieren");
        // Screen coordinates, signed through short so a monitor left of or above the primary one
        // gives negative values; (-1, -1) comes from the keyboard, so the cursor position stands
        // in.
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (p.x == -1 && p.y == -1) GetCursorPos(&p);
        // Without TPM_RETURNCMD the chosen item arrives as WM_COMMAND, handled below.
        TrackPopupMenu(m, TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd(), nullptr);
        DestroyMenu(m);
        return 0;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == kCmdViewerCopy) SendMessageA(text_.hwnd(), WM_COPY, 0, 0);
        if (LOWORD(wParam) == kCmdViewerSelectAll) SendMessageA(text_.hwnd(), EM_SETSEL, 0, -1);
        if (LOWORD(wParam) == IDCANCEL) DestroyWindow(hwnd());
        return 0;
      case WM_DESTROY:
        closed = true;
        return 0;
      default:
        return defaultProc(msg, wParam, lParam);
    }
  }

 private:
  void layout() {
    // WM_SIZE already arrives while the window is created, before build() has made the control.
    if (!text_.hwnd()) return;
    status_.autoSize();
    RECT r{};
    GetClientRect(hwnd(), &r);
    MoveWindow(text_.hwnd(), 0, 0, r.right, r.bottom - status_.height(), TRUE);
  }

  const ViewerContent& c_;
  win::RichTextView text_;
  win::StatusBar status_;
  HFONT font_ = nullptr;
};

}  // namespace

void showTextViewer(HWND owner, const ViewerContent& content) {
  TextViewer viewer(content);
  RECT o{};
  GetWindowRect(owner, &o);
  const int w = 560, h = 420;
  if (!viewer.create("QLCHK32_TextViewer", content.caption.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                     WS_EX_DLGMODALFRAME, w, h))
    return;
  // On a top-level window this sets the owner, keeping the viewer above it.
  SetWindowLongPtrA(viewer.hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  // Centred on the owner: an owner from x 100 to 900 puts the left edge at (100 + 900 − 560) / 2 =
  // 220.
  SetWindowPos(viewer.hwnd(), nullptr, (o.left + o.right - w) / 2, (o.top + o.bottom - h) / 2, w, h, SWP_NOZORDER);
  viewer.build();
  EnableWindow(owner, FALSE);
  ShowWindow(viewer.hwnd(), SW_SHOW);
  MSG m;
  while (!viewer.closed && GetMessageA(&m, nullptr, 0, 0) > 0) {
    // Esc goes to the focused rich text control, not the viewer, so it is caught here before
    // dispatch.
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && IsChild(viewer.hwnd(), m.hwnd) ) {
      DestroyWindow(viewer.hwnd());
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && m.hwnd == viewer.hwnd()) {
      DestroyWindow(viewer.hwnd());
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (m.message == WM_QUIT) break;
  }
  // Re-enabled before the owner gets the focus back.
  EnableWindow(owner, TRUE);
  SetForegroundWindow(owner);
}

}  // namespace ql::receive::mailbox

/*
 * Ties a top-level window to a C++ object. create registers the class on first use and passes the
 * object pointer with the creation call. The static window procedure stores that pointer in the
 * window's user data and forwards each later message to the virtual onMessage. The pump functions
 * dispatch messages while a caller waits, and they post WM_QUIT again so the outer loop still
 * ends.
 */
#include "win/message_window_win.h"

#include <algorithm>

namespace ql::win {

MessageWindow::~MessageWindow() { destroy(); }

bool MessageWindow::create(const char* className, const char* caption, DWORD style, DWORD exStyle,
                           int width, int height) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  // A class already registered under this name in the module is reused as it is.
  if (!GetClassInfoExA(instance, className, &wc)) {
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &MessageWindow::windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour index plus one is the form a class brush takes for a system colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    if (!RegisterClassExA(&wc)) return false;
  }
  hwnd_ = CreateWindowExA(exStyle, className, caption, style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                          height, nullptr, nullptr, instance, this);
  return hwnd_ != nullptr;
}

void MessageWindow::destroy() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

LRESULT MessageWindow::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return defaultProc(msg, wParam, lParam);
}

LRESULT MessageWindow::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK MessageWindow::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The object is bound at WM_NCCREATE. Messages that arrive before it find zero user data and go
  // to the default procedure.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<MessageWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT result = self->onMessage(msg, wParam, lParam);
  // After WM_NCDESTROY the handle is gone, so the link is cleared and destroy and the destructor
  // do not act on a dead window.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return result;
}

namespace {

// Dispatches the waiting messages, stopping early once `done` holds (when given).
PumpEnd dispatchWaiting(const std::function<bool()>* done) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The outer GetMessage loop must see WM_QUIT too, so it is posted again with the same exit
      // code.
      PostQuitMessage(static_cast<int>(m.wParam));
      return PumpEnd::Quit;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (done && (*done)()) return PumpEnd::Done;
  }
  return PumpEnd::TimedOut;  // nothing left to dispatch
}

}  // namespace

bool dispatchPending() { return dispatchWaiting(nullptr) != PumpEnd::Quit; }

PumpEnd pumpFor(const std::function<bool()>& done, DWORD timeoutMs) {
  // Unsigned subtraction keeps `elapsed` correct across a tick-count wraparound.
  const DWORD start = GetTickCount();
  while (!done()) {
    DWORD elapsed = GetTickCount() - start;
    if (timeoutMs != INFINITE && elapsed >= timeoutMs) return PumpEnd::TimedOut;
    // Waits at most 100 ms at a time, so done is checked again even when no message comes.
    // Example: with a 250 ms timeout and 180 ms elapsed, the wait is 70 ms.
    DWORD wait = timeoutMs == INFINITE ? 100 : std::min<DWORD>(100, timeoutMs - elapsed);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    // TimedOut from the helper only means the queue is empty, so the loop goes on.
    if (PumpEnd e = dispatchWaiting(&done); e != PumpEnd::TimedOut) return e;
  }
  return PumpEnd::Done;
}

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return pumpFor(done, timeoutMs) == PumpEnd::Done; }

int runMessageLoop() {
  MSG m;
  // The loop ends on WM_QUIT (0) or an error (-1). After WM_QUIT, m.wParam holds the code given to
  // PostQuitMessage.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}

}  // namespace ql::win

/*
 * Dispatches the module window's messages. Creation sets the properties and makes this window the
 * messenger's owner. After that, the module's handle() sees each message before the frame deals
 * with the start notice, the cancel request, a new main window and destruction.
 */
#include "frame/module_window_win.h"

#include "frame/codes.h"

namespace ql::frame {
namespace {

// A private message posted by startWork to this window only.
constexpr UINT kStartWork = WM_APP + 1;
constexpr UINT_PTR kCancelTimer = 1;

}  // namespace

ModuleWindow::ModuleWindow(const ModuleWindowSetup& setup, Messenger& messenger, HWND mainWindow)
    : messenger_(messenger), setup_(setup), link_(setup.notifyMessage, mainWindow) {}

void ModuleWindow::startWork() { PostMessageA(hwnd(), kStartWork, 0, 0); }

bool ModuleWindow::handle(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT ModuleWindow::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_CREATE is taken before handle(), so a module cannot skip setting the properties or the
  // messenger's owner.
  if (msg == WM_CREATE) {
    for (const char* p : setup_.properties) setProperty(hwnd(), p);
    messenger_.owner = hwnd();
    return 0;
  }
  LRESULT result = 0;
  if (handle(msg, wParam, lParam, result)) return result;
  if (msg == kStartWork) {
    started();
    return 0;
  }
  // The request is only recorded by arming a timer; returning at once lets the main program's call
  // come back before any cancelling work runs.
  if (msg == setup_.notifyMessage && setup_.cancelCode != 0 && codeFromWParam(wParam) == setup_.cancelCode) {
    SetTimer(hwnd(), kCancelTimer, setup_.cancelDelayMs, nullptr);
    return 0;
  }
  if (msg == setup_.apiMessage && codeFromWParam(wParam) == kNewMainWindow) {
    link_.setTarget(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  if (msg == WM_TIMER && wParam == kCancelTimer) {
    // The timer is killed first so it fires only once; quiet is set before cancelling() so errors
    // from the work being stopped are not shown.
    KillTimer(hwnd(), kCancelTimer);
    cancelRequested_ = true;
    messenger_.quiet = true;
    cancelling();
    return 0;
  }
  if (msg == WM_DESTROY) {
    closing();
    for (const char* p : setup_.properties) removeProperty(hwnd(), p);
    // The ended code goes out before PostQuitMessage ends the message loop.
    if (setup_.endedCode != 0) broadcast(setup_.apiMessage, setup_.endedCode, 0, hwnd());
    PostQuitMessage(0);
    return 0;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace ql::frame

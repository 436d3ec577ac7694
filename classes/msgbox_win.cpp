/*
 * Wraps MessageBoxA with a thread-local state. A CBT hook catches the box's window as it activates
 * and centres it on its owner, and a thread timer closes the box after the time-out. Nested calls
 * save and restore the outer state pointer.
 */
#include "classes/msgbox_win.h"

#include "classes/window_position_win.h"

namespace ql::classes {
namespace {

// One box at a time per thread: the hook and the timer need to find it.
struct BoxState {
  HHOOK hook = nullptr;
  HWND owner = nullptr;
  HWND box = nullptr;
  UINT_PTR timer = 0;
};
thread_local BoxState* current = nullptr;

LRESULT CALLBACK cbtHook(int code, WPARAM wParam, LPARAM lParam) {
  BoxState* state = current;
  if (!state) return CallNextHookEx(nullptr, code, wParam, lParam);
  HHOOK hook = state->hook;
  // Only the first activation is handled. The hook removes itself there, so later activations pass
  // straight through.
  if (code == HCBT_ACTIVATE) {
    state->box = reinterpret_cast<HWND>(wParam);
    centreOnOwner(state->box, state->owner);
    UnhookWindowsHookEx(state->hook);
    state->hook = nullptr;
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

void CALLBACK timeoutFired(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  BoxState* state = current;
  if (!state) return;
  state->timer = 0;
  if (state->box && IsWindow(state->box)) {
    // Posts a close and an Enter press and release so the box ends as its header describes.
    PostMessageA(state->box, WM_CLOSE, 0, 0);
    PostMessageA(state->box, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(state->box, WM_KEYUP, VK_RETURN, 0xC0000001);
  }
}

}  // namespace

int msgBox(const std::string& prompt, int buttons, const std::string& title, HWND owner, int timeoutMs) {
  // The system refuses a box whose owner is gone: it goes on the desktop instead.
  if (owner && !IsWindow(owner)) owner = nullptr;
  BoxState state;
  // The desktop serves only for centring; MessageBoxA still gets the possibly null owner.
  state.owner = owner ? owner : GetDesktopWindow();
  BoxState* outer = current;
  current = &state;
  state.hook = SetWindowsHookExA(WH_CBT, &cbtHook, nullptr, GetCurrentThreadId());
  if (timeoutMs > 0) state.timer = SetTimer(nullptr, 0, static_cast<UINT>(timeoutMs), &timeoutFired);
  int result = MessageBoxA(owner, prompt.c_str(), title.empty() ? "Quillo" : title.c_str(),
                           static_cast<UINT>(buttons));
  // Clears whatever did not fire during the box: the timer on an early answer, and the hook if no
  // activation came.
  if (state.timer) KillTimer(nullptr, state.timer);
  if (state.hook) UnhookWindowsHookEx(state.hook);
  current = outer;
  return result;
}

}  // namespace ql::classes

#include "classes/msgbox_win.h"

#include <algorithm>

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

void centreOn(HWND box, HWND owner) {
  RECT boxRect, ownerRect;
  GetWindowRect(box, &boxRect);
  if (!owner || !IsWindow(owner) || !GetWindowRect(owner, &ownerRect))
    GetWindowRect(GetDesktopWindow(), &ownerRect);
  const int w = boxRect.right - boxRect.left, h = boxRect.bottom - boxRect.top;
  int x = ownerRect.left + ((ownerRect.right - ownerRect.left) - w) / 2;
  int y = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - h) / 2;
  RECT screen;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  x = std::max<int>(screen.left, std::min<int>(x, screen.right - w));
  y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - h));
  SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK cbtHook(int code, WPARAM wParam, LPARAM lParam) {
  BoxState* state = current;
  if (!state) return CallNextHookEx(nullptr, code, wParam, lParam);
  HHOOK hook = state->hook;
  if (code == HCBT_ACTIVATE) {
    state->box = reinterpret_cast<HWND>(wParam);
    centreOn(state->box, state->owner);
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
    PostMessageA(state->box, WM_CLOSE, 0, 0);
    PostMessageA(state->box, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(state->box, WM_KEYUP, VK_RETURN, 0xC0000001);
  }
}

}  // namespace

int msgBox(const std::string& prompt, int buttons, const std::string& title, HWND owner, int timeoutMs) {
  BoxState state;
  state.owner = owner ? owner : GetDesktopWindow();
  BoxState* outer = current;
  current = &state;
  state.hook = SetWindowsHookExA(WH_CBT, &cbtHook, nullptr, GetCurrentThreadId());
  if (timeoutMs > 0) state.timer = SetTimer(nullptr, 0, static_cast<UINT>(timeoutMs), &timeoutFired);
  int result = MessageBoxA(owner, prompt.c_str(), title.empty() ? "Quillo" : title.c_str(),
                           static_cast<UINT>(buttons));
  if (state.timer) KillTimer(nullptr, state.timer);
  if (state.hook) UnhookWindowsHookEx(state.hook);
  current = outer;
  return result;
}

}  // namespace ql::classes

#pragma once
// A top-level window whose messages go to a virtual member, and the message pump the modules
// use while they wait, so that cancel requests and completion messages still arrive.
#include <windows.h>

#include <functional>

namespace ql::win {

class MessageWindow {
 public:
  virtual ~MessageWindow();
  HWND hwnd() const { return hwnd_; }
  // Registers `className` once per process.
  bool create(const char* className, const char* caption, DWORD style = WS_OVERLAPPEDWINDOW,
              DWORD exStyle = 0, int width = 400, int height = 300);
  void destroy();

 protected:
  virtual LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

// Dispatches the messages waiting now. False when the program is ending (WM_QUIT, which is
// posted again for the outer loop).
bool dispatchPending();

// Dispatches messages until `done` answers true or `timeoutMs` has passed (INFINITE: no limit),
// or WM_QUIT comes (posted again for the outer loop): which of the three ended it.
enum class PumpEnd { Done, TimedOut, Quit };
PumpEnd pumpFor(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);
// The same, true only when `done` held.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);

// The ordinary message loop of a program; returns the WM_QUIT exit code.
int runMessageLoop();

}  // namespace ql::win

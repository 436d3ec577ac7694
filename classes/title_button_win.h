#pragma once
// An extra button in the caption bar of a window, for windows without a system menu: drawn
// with the system's caption-button look, pressed while held, and clicking when released over it.
#include <windows.h>

#include <functional>

namespace ql::classes {

class TitleButton {
 public:
  enum Style { Close = 0, Minimise = 1, Maximise = 2, Restore = 3, Help = 4 };

  TitleButton() = default;
  ~TitleButton();
  TitleButton(const TitleButton&) = delete;
  TitleButton& operator=(const TitleButton&) = delete;

  // Only for an existing window that has no caption button yet; false otherwise.
  bool subClass(HWND hwnd);
  void release();
  // Draws the caption again after a change of style or position.
  void refresh();

  int positionFromRight = 1;  // in button widths from the right edge
  int style = Close;
  bool drawWhenMinimized = false;
  std::function<void()> onClick;

  // The button's rectangle in window coordinates (empty when it is not shown).
  RECT buttonRect() const;
  bool pressed() const { return pressedLook_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void draw(bool pressedLook);
  bool hit(POINT screen) const;

  HWND hwnd_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  bool held_ = false;
  bool pressedLook_ = false;
};

}  // namespace ql::classes

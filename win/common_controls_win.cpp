/*
 * Wrappers that register common-control classes and create a visible child control placed by a
 * rectangle, taking the module instance from the parent window.
 */
#include "win/common_controls_win.h"

#include <commctrl.h>

namespace ql::win {

bool loadCommonControls(DWORD classes) {
  INITCOMMONCONTROLSEX icc{sizeof icc, classes};
  return InitCommonControlsEx(&icc) != FALSE;
}

HWND createControl(const char* cls, HWND parent, int id, DWORD style, const RECT& r, const char* text,
                   DWORD exStyle) {
  // Width and height come from the rectangle's corners, and the control id travels in the menu
  // parameter, as child windows require.
  return CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)), nullptr);
}

}  // namespace ql::win

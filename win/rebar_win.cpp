/*
 * Creates a rebar in its parent and appends child windows as bands at its end. It reads back the
 * band count and the total height for laying out the rest of the parent.
 */
#include "win/rebar_win.h"

#include <commctrl.h>

#include "win/common_controls_win.h"

namespace ql::win {

bool Rebar::create(HWND parent, int id) {
  // Loads the class and the bar classes before creating the control.
  loadCommonControls(ICC_COOL_CLASSES | ICC_BAR_CLASSES);
  hwnd_ = createControl(REBARCLASSNAMEA, parent, id,
                        WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_VARHEIGHT | RBS_BANDBORDERS | CCS_NODIVIDER,
                        RECT{}, "", WS_EX_TOOLWINDOW);
  return hwnd_ != nullptr;
}

bool Rebar::addBand(HWND child, int minWidth, int minHeight, const std::string& title) {
  REBARBANDINFOA band{};
  band.cbSize = sizeof band;
  // The text flag is set only for a non-empty title, so a band without a title shows no label.
  band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | RBBIM_SIZE | (title.empty() ? 0 : RBBIM_TEXT);
  band.fStyle = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS;
  band.hwndChild = child;
  band.cxMinChild = static_cast<UINT>(minWidth);
  band.cyMinChild = static_cast<UINT>(minHeight);
  // The band starts at its minimum width.
  band.cx = static_cast<UINT>(minWidth);
  band.lpText = const_cast<char*>(title.c_str());
  // Index -1 appends the band, and a nonzero reply means it was inserted.
  return SendMessageA(hwnd_, RB_INSERTBANDA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)) != 0;
}

int Rebar::bandCount() const { return static_cast<int>(SendMessageA(hwnd_, RB_GETBANDCOUNT, 0, 0)); }
int Rebar::height() const { return static_cast<int>(SendMessageA(hwnd_, RB_GETBARHEIGHT, 0, 0)); }

}  // namespace ql::win

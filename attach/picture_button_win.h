#pragma once
// The picture buttons beside the folder box: owner-drawn push buttons whose pictures are drawn
// in code (the parent folder's arrow, the view styles' tiles), with a tool tip each.
#include <windows.h>

#include <string>

namespace ql::attach {

enum class Picture { Up, View };

HWND createPictureButton(HWND parent, int id);
// Draws the button of a WM_DRAWITEM.
void drawPictureButton(const DRAWITEMSTRUCT& d, Picture picture);
// One tool tip window for the buttons; `add` registers a button's tip.
HWND createToolTips(HWND parent);
void addToolTip(HWND tips, HWND parent, HWND button, const std::string& text);

}  // namespace ql::attach

#pragma once
// Loading the system's common controls before one of their windows is created.
#include <windows.h>

namespace ql::win {

// Registers the control classes named by `classes` (ICC_* flags); cheap when done before.
bool loadCommonControls(DWORD classes);

// A child control of `parent` with the given id; the text is ANSI.
HWND createControl(const char* cls, HWND parent, int id, DWORD style, const RECT& r, const char* text = "",
                   DWORD exStyle = 0);

}  // namespace ql::win

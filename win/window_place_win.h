#pragma once
// Placing a main window where the user left it: the stored text "state,left,top,right,bottom"
// (state 2: maximised), fitted onto the screen; without a usable text the window is centred.
#include <windows.h>

#include <string>

namespace ql::win {

void placeSavedWindow(HWND window, const std::string& windowPos);

}  // namespace ql::win

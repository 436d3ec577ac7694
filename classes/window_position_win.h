#pragma once
// Placing the library's windows: centred on their owner and kept on the screen.
#include <windows.h>

namespace ql::classes {

// Centres `window` on `owner` (the desktop when null or gone) and moves it back inside the
// work area when it would stick out.
void centreOnOwner(HWND window, HWND owner);

// Twips (1/1440 inch) to pixels of the screen.
int twipsX(int twips);
int twipsY(int twips);

}  // namespace ql::classes

#pragma once
// The checker's pictures, drawn here: its icon, ordinary or saying there is new mail, and the
// small state marks of the account list.
#include <windows.h>

namespace ql::checker {

HICON checkerIcon(bool newMail, int size);
// 16 x 16 mark of a row state (0 inactive, 1 active, 2 and 3 the same while checked).
HICON rowStateIcon(int state);

}  // namespace ql::checker

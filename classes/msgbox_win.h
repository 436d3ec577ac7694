#pragma once
// The shared message box: centred on its owner, and closing itself after a time-out as if
// its default button had been pressed.
#include <windows.h>

#include <string>

namespace ql::classes {

// `buttons` is the system's style value; `title` empty gives "Quillo"; `owner` null gives the
// desktop; `timeoutMs` 0 or less: no time-out. Returns the system's button code.
int msgBox(const std::string& prompt, int buttons, const std::string& title, HWND owner, int timeoutMs);

}  // namespace ql::classes

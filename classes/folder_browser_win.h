#pragma once
// The system's folder browser, for file-system folders only.
#include <windows.h>

#include <string>

namespace ql::classes {

// True and `result` = the chosen folder; false on cancel. The browser starts at `startDir`.
bool browseForFolder(HWND owner, const std::string& startDir, std::string& result);

}  // namespace ql::classes

#pragma once
// Program paths and starting other programs.
#include <windows.h>

#include <string>

namespace ql::win {

// Folder of the running program, with a trailing backslash.
std::string programDirectory();

// The process's raw command line (program name included).
std::string rawCommandLine();

bool fileExists(const std::string& path);

// The system's text for an error number, without its line end; "Fehler <n>" when it has none.
std::string systemErrorText(DWORD error);

// Starts `exe` with the argument text `args` (the program name is put in front, quoted).
// `showCommand` as for ShowWindow; the process handle is returned for waiting, or null.
HANDLE startProgram(const std::string& exe, const std::string& args, int showCommand = SW_SHOWNOACTIVATE);

}  // namespace ql::win

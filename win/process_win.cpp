/*
 * Process helpers: the program's folder taken from its module path, the raw command line, a test
 * for a file that is not a folder, error texts, and starting another program with its process
 * handle returned.
 */
#include "win/process_win.h"

#include "base/system_error.h"

namespace ql::win {

std::string programDirectory() {
  char path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string dir(path, n);
  auto slash = dir.find_last_of("\\/");
  // Keeps the last separator, so "C:\app\x.exe" gives "C:\app\". A path without any separator
  // gives an empty string.
  return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

std::string rawCommandLine() { return GetCommandLineA(); }

bool fileExists(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE startProgram(const std::string& exe, const std::string& args, int showCommand) {
  // The exe is quoted so that a name with spaces stays one argument in front of `args`.
  std::string commandLine = "\"" + exe + "\"";
  if (!args.empty()) commandLine += " " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  // Only the process handle is returned, and the caller is left to close it.
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

std::string systemErrorText(DWORD error) { return ql::systemErrorText(static_cast<int>(error)); }

}  // namespace ql::win

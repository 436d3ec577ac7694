#include <windows.h>

#include "base/file_steps.h"
#include "base/system_error.h"

namespace ql::detail {

std::string moveReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return systemErrorText(static_cast<int>(GetLastError()));
}

std::string deleteIfThere(const std::string& path) {
  if (DeleteFileA(path.c_str())) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
  return systemErrorText(static_cast<int>(error));
}

bool plainFileNamesIn(const std::string& dir, std::vector<std::string>& names, std::string& errorText) {
  names.clear();
  const bool separated = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA((dir + (separated ? "*" : "\\*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // a folder without entries
    errorText = systemErrorText(static_cast<int>(error));
    return false;
  }
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  const DWORD error = GetLastError();
  FindClose(h);
  if (error != ERROR_NO_MORE_FILES) {
    errorText = systemErrorText(static_cast<int>(error));
    return false;
  }
  return true;
}

}  // namespace ql::detail

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/system_error.h"

namespace ql {
namespace {

// The Win32 error the C runtime maps to each errno value of a file step; 0 for none.
DWORD win32CodeOf(int errnoValue) {
  switch (errnoValue) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_GEN_FAILURE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOTDIR: return ERROR_DIRECTORY;
    default: return 0;
  }
}

}  // namespace

std::string systemErrorText(int code) {
  char* buffer = nullptr;
  // Language 0: the thread's, then the user's, then the system's language.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string text = n && buffer ? std::string(buffer, n) : "Fehler " + std::to_string(static_cast<DWORD>(code));
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string errnoText(int errnoValue) {
  const DWORD code = win32CodeOf(errnoValue);
  return code ? systemErrorText(static_cast<int>(code)) : std::strerror(errnoValue);
}

std::string errorCodeText(const std::error_code& ec) {
  // libstdc++ reports Win32 calls in the system category and C runtime calls in the generic one.
  if (ec.category() == std::system_category()) return systemErrorText(ec.value());
  if (ec.category() == std::generic_category()) return errnoText(ec.value());
  return ec.message();
}

void clearFileError() {
  errno = 0;
  _doserrno = 0;
}

std::string lastFileErrorText() {
  // The runtime keeps the Win32 error of a failed file call beside the errno it made of it.
  if (_doserrno) return systemErrorText(static_cast<int>(_doserrno));
  return errnoText(errno ? errno : EIO);
}

}  // namespace ql

#include "mapi/send_mail_win.h"

#include <shellapi.h>

#include "mapi/copy_names.h"
#include "mapi/mapi_codes.h"
#include "mapi/mapi_library_win.h"
#include "mapi/mapi_texts.h"

namespace ql::mapi {
namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder and any missing parents; `folder` ends with "\". Parts that cannot be made
// (a drive, a share's server) are passed over: what counts is the folder at the end.
bool makeFolders(const std::string& folder) {
  // Starts at 1 so a leading separator is not taken as a part. For "C:\Q\Temp\" the parts are "C:"
  // (skipped as a drive), "C:\Q" and "C:\Q\Temp". CreateDirectoryA failing on an existing folder
  // does no harm, because only the final check decides.
  for (std::size_t at = folder.find_first_of("\\/", 1); at != std::string::npos;
       at = folder.find_first_of("\\/", at + 1)) {
    std::string part = folder.substr(0, at);
    if (!part.empty() && part.back() != ':' && part.back() != '\\') CreateDirectoryA(part.c_str(), nullptr);
  }
  DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool readable(const std::string& path) {
  if (!isFile(path)) return false;
  // The wide share flags let a file that another program holds open for writing still count as
  // readable.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::string shortPathOf(const std::string& path) {
  char buffer[MAX_PATH * 2];
  DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small. In
  // both cases the path is returned unchanged.
  return n && n < sizeof buffer ? std::string(buffer, n) : path;
}

std::string fullPathOf(const std::string& path) {
  char buffer[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  return n && n < sizeof buffer ? std::string(buffer, n) : path;
}

// The user's own temporary folder; never the Windows folder GetTempPath falls back to.
std::string userTempFolder() {
  char temp[MAX_PATH + 1], windows[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (!n || n > MAX_PATH) return {};
  UINT w = GetWindowsDirectoryA(windows, sizeof windows);
  std::string folder(temp, n);
  if (folder.back() != '\\') folder += '\\';
  std::string windowsFolder = w && w <= MAX_PATH ? std::string(windows, w) : std::string();
  if (!windowsFolder.empty() && windowsFolder.back() != '\\') windowsFolder += '\\';
  // Both sides end in a backslash and are compared without case, so "C:\Windows" and "c:\windows\"
  // match and give an empty result. An empty result makes sendMail fail with "Temp: ".
  if (lstrcmpiA(folder.c_str(), windowsFolder.c_str()) == 0) return {};
  return folder;
}

bool writeWhole(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS empties the file GetTempFileNameA already made. The result is true only when
  // every byte was written and the handle closed.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  return CloseHandle(file) && ok;
}

// Also a path longer than the ANSI calls take (CopyFile may have written one).
void removeFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return;
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
  DeleteFileW(wide.c_str());
}

// What a call made so far; removed again unless the main program was started.
struct MadeFiles {
  std::vector<std::string> paths;
  bool keep = false;
  ~MadeFiles() {
    if (!keep)
      for (const std::string& p : paths) removeFile(p);
  }
};

ULONG failed(const char* call, ULONG result, const std::string& detail) {
  library().log(sendFailedMessage(call, result, detail));
  return result;
}

}  // namespace

ULONG sendMail(const char* call, const SendRequest& request) {
  Library& lib = library();
  const std::string& exe = lib.mainProgram();
  // Without the main program nobody would read or remove what we write: say so before writing.
  if (lib.programFolder().empty() || !isFile(exe)) {
    MessageBoxA(request.owner, notFoundText(exe).c_str(), kErrorTitle, MB_OK | MB_ICONERROR);
    return failed(call, kFailure, notFoundText(exe));
  }

  ScriptFile script;
  lib.logon(&script.profile, &script.password);
  script.subject = request.subject;
  script.body = request.body;
  script.openInEditor = request.openInEditor;
  script.recipients = request.recipients;

  MadeFiles made;
  if (!request.attachments.empty()) {
    // Every attachment is checked before any is copied, so one missing file fails the call with no
    // copy made.
    for (const std::string& source : request.attachments)
      if (!readable(source)) return failed(call, kAttachmentNotFound, source);
    std::string folder = lib.programFolder() + "Temp\\";
    if (!makeFolders(folder)) return failed(call, kFailure, folder);
    for (const std::string& source : request.attachments) {
      std::string name = freeCopyName(fileNamePart(source), [&](const std::string& n) { return exists(folder + n); });
      std::string copy = folder + name;
      if (name.empty()) return failed(call, kAttachmentWriteFailure, folder + fileNamePart(source));
      // bFailIfExists is TRUE, so a file that appeared under the chosen name after the check is
      // not overwritten.
      if (!CopyFileA(source.c_str(), copy.c_str(), TRUE)) {
        DWORD error = GetLastError();
        // a copy cut short goes; a file that was there before is not ours to remove
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) removeFile(copy);
        return failed(call, kAttachmentWriteFailure, copy);
      }
      made.paths.push_back(copy);
      script.attachments.push_back({shortPathOf(copy), fullPathOf(copy)});
    }
  }

  std::string temp = userTempFolder();
  char scriptPath[MAX_PATH + 1];
  if (temp.empty() || !GetTempFileNameA(temp.c_str(), "qls", 0, scriptPath))
    return failed(call, kFailure, "Temp: " + temp);
  // With 0 as its number, GetTempFileNameA creates the file itself, so its path is listed before
  // writing and a failed write still removes it.
  made.paths.push_back(scriptPath);
  if (!writeWhole(scriptPath, scriptText(script))) return failed(call, kFailure, scriptPath);

  std::string parameters = std::string("script=") + scriptPath + ";";
  auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteA(request.owner, "open", exe.c_str(), parameters.c_str(), lib.programFolder().c_str(), SW_SHOWNORMAL));
  // ShellExecuteA reports success with a value above 32.
  if (started <= 32) {
    MessageBoxA(request.owner, notStartedText(exe).c_str(), kErrorTitle, MB_OK | MB_ICONERROR);
    return failed(call, kFailure, notStartedText(exe));
  }
  made.keep = true;  // the main program uses and removes them
  lib.log(sendMessage(call, exe, scriptPath));
  return kSuccess;
}

}  // namespace ql::mapi

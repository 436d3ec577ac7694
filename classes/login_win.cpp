/*
 * Reads the user list from the program folder, decodes it with the scrambler key and settles the
 * user. It does so silently when loginWithoutDialog finds one, and otherwise through the login
 * dialog. A read error or an empty list is shown as a message and leaves result at 0.
 */
#include "classes/login_win.h"

#include <vector>

#include "classes/classes_texts.h"
#include "classes/login_dialog_win.h"
#include "classes/login_rules.h"
#include "classes/msgbox_win.h"
#include "classes/user_list.h"
#include "win/process_win.h"

namespace ql::classes {
namespace {

// The whole list, read at once. False with `detail` set when it cannot be read; a missing
// file reads as an empty list.
bool readUserFile(const std::string& path, std::string& bytes, std::string& detail) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A missing file or folder leaves `bytes` empty. The caller then reports a missing list rather
    // than a read error.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    detail = path + ", " + win::systemErrorText(error);
    return false;
  }
  bool ok = true;
  // Reads in 64 KiB chunks until ReadFile reports zero bytes, the end of the file.
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      detail = path + ", " + win::systemErrorText(GetLastError());
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  return ok;
}

void showListError(const LoginRequest& request, const std::string& detail) {
  msgBox(text(Text::ListOpenError) + "\r\n" + detail, MB_ICONSTOP, request.callerName, request.owner,
         request.msgBoxTimeoutMs);
}

}  // namespace

LoginOutcome quilloLogin(const LoginRequest& request) {
  LoginOutcome out;
  out.login = request.login;
  out.password = request.password;
  std::string progDir = request.progDir;
  // Ensures one separator before the file name: "C:\Prog" becomes "C:\Prog\", and "C:\Prog\" stays
  // as it is.
  if (progDir.empty() || progDir.back() != '\\') progDir += '\\';
  std::string bytes, detail;
  if (!readUserFile(progDir + request.userFile, bytes, detail)) {
    showListError(request, detail);
    return out;
  }
  const std::vector<UserRecord> users = parseUserList(bytes, request.scramblerKey);
  if (users.empty()) {
    showListError(request, text(Text::ListMissing));
    return out;
  }
  if (auto silent = loginWithoutDialog(users, request.login, request.password)) {
    const UserRecord& u = users[silent->record];
    out.result = -1;
    out.userDir = u.userDir;
    out.userName = u.userName;
    out.userRights = u.userRights;
    // For the single-user shortcut, the login name becomes the stored one instead of the caller's.
    if (!silent->fromCommandLine) out.login = u.login;  // the stored password stays here
    return out;
  }
  const LoginDialogResult chosen =
      showLoginDialog(request.owner, request.callerName + " - " + text(Text::Login), users, request.msgBoxTimeoutMs);
  if (!chosen.accepted) return out;
  const UserRecord& u = users[chosen.record];
  out.userDir = u.userDir;
  out.userName = u.userName;
  out.userRights = u.userRights;
  out.login = chosen.login;
  out.password = chosen.password;
  // An accepted dialog whose record has an empty user folder still gives 0.
  out.result = out.userDir.empty() ? 0 : 1;
  return out;
}

}  // namespace ql::classes

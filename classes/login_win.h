#pragma once
// Logging the client user in against the user list: the login from the caller's command line,
// the single-user shortcut, else the login dialog.
#include <windows.h>

#include <string>

#include "base/scrambler.h"

namespace ql::classes {

struct LoginRequest {
  HWND owner = nullptr;       // owner of the dialog and the messages; null: the desktop
  std::string callerName;     // message title and part of the dialog caption
  std::string progDir;        // folder of the user list; a backslash is added when missing
  std::string userFile = "muser.dat";
  std::string login;          // from the caller's command line; may be empty
  std::string password;
  int msgBoxTimeoutMs = 0;    // for the messages and the dialog; 0: none
  std::string scramblerKey{kDefaultScramblerKey};
};

struct LoginOutcome {
  // -1: determined without the dialog; 1: after a successful dialog; 0: failed or cancelled.
  int result = 0;
  std::string userDir;   // as stored: may be relative to the program folder ("..\")
  std::string userName;
  int userRights = 0;
  // The login name of the user; the password only as typed in the dialog (or as the caller
  // gave it), never the stored one.
  std::string login;
  std::string password;
};

LoginOutcome quilloLogin(const LoginRequest& request);

}  // namespace ql::classes

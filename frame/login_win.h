#pragma once
// Logging in the client user: ask the running main program, else the user login of the
// shared class library.
#include <windows.h>

#include <string>

#include "frame/link_win.h"

namespace ql::frame {

struct LoginResult {
  bool loggedIn = false;  // false: refused or cancelled; the caller ends
  std::string userDir;    // as returned: the caller resolves "..\" against ProgDir
  std::string loginText;  // login name "," password, for passing on to a started module
};

// `caption` names the caller in the login's messages and dialog; `timeoutMs` closes them
// (0: never).
LoginResult logInUser(const RegisteredMessages& messages, const std::string& caption,
                      const std::string& progDir, int timeoutMs);

}  // namespace ql::frame

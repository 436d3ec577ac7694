#pragma once
// The login dialog: a list of the login names, a password box, "OK" and "Abbrechen", a close
// button in the caption, and a time-out.
#include <windows.h>

#include <string>
#include <vector>

#include "classes/user_list.h"

namespace ql::classes {

struct LoginDialogResult {
  bool accepted = false;
  std::size_t record = 0;
  std::string login;
  std::string password;  // as typed
};

LoginDialogResult showLoginDialog(HWND owner, const std::string& caption, const std::vector<UserRecord>& users,
                                  int timeoutMs);

// Control ids, for tests that drive the dialog.
inline constexpr int kLoginListId = 201;
inline constexpr int kLoginPasswordId = 202;

}  // namespace ql::classes

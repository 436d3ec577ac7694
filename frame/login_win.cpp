/*
 * Logs the user in by asking the running main program for the user directory, and falls back to
 * the class library's login dialog, preset from the command line.
 */
#include "frame/login_win.h"

#include "classes/login_win.h"
#include "frame/codes.h"
#include "frame/start_params.h"
#include "win/process_win.h"

namespace ql::frame {
namespace {

// The main program answers -19000 with a global atom named after the user directory
// (optionally followed by ";" and more); we own the atom once we have it.
bool askMainProgram(const RegisteredMessages& messages, std::string& userDir) {
  HWND main = findWindowByProperty(prop::kMain);
  if (!main) return false;
  auto atom = static_cast<ATOM>(SendMessageA(main, messages.api, static_cast<WPARAM>(kGetUser), 0));
  if (!atom) return false;
  char name[256] = {};
  UINT n = GlobalGetAtomNameA(atom, name, sizeof name);
  // The atom is deleted right after reading so it does not stay in the global table.
  GlobalDeleteAtom(atom);
  std::string text(name, n);
  if (text.empty()) return false;
  // Example: "Users\A;more" gives "Users\A".
  userDir = text.substr(0, text.find(';'));
  return true;
}

}  // namespace

LoginResult logInUser(const RegisteredMessages& messages, const std::string& caption,
                      const std::string& progDir, int timeoutMs) {
  LoginResult result;
  // Holding Ctrl skips the main program and always shows the login.
  const bool ctrlHeld = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  if (!ctrlHeld && askMainProgram(messages, result.userDir)) {
    result.loggedIn = true;
    return result;
  }
  classes::LoginRequest request;
  request.callerName = caption;
  request.progDir = progDir;
  request.msgBoxTimeoutMs = timeoutMs;
  UserLogin preset;
  if (parseUserLogin(win::rawCommandLine(), preset)) {
    request.login = preset.name;
    request.password = preset.password;
  }
  const classes::LoginOutcome outcome = classes::quilloLogin(request);
  // Result 0 means refused or cancelled, so loggedIn stays false.
  if (outcome.result == 0) return result;
  result.loggedIn = true;
  result.userDir = outcome.userDir;
  // Passed on to started modules as "login,password".
  result.loginText = outcome.login + "," + outcome.password;
  return result;
}

}  // namespace ql::frame

#pragma once
// Start parameters every module reads the same way.
#include <string>
#include <string_view>

namespace ql::frame {

// Seconds of "MsgBoxTimeout" in user.ini as milliseconds; only 1 to 99 are valid, else 0.
int msgBoxTimeoutMs(std::string_view value);

// "USERLOGIN=name,password;" from a raw command line (key compared in upper case):
// login name and password, or nothing when the item is missing or not closed by ";".
struct UserLogin {
  std::string name, password;
};
bool parseUserLogin(std::string_view commandLine, UserLogin& out);

}  // namespace ql::frame

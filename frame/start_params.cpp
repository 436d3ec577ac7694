/*
 * Reads two start parameters: the message-box time-out from its user.ini text and the login item
 * from a raw command line.
 */
#include "frame/start_params.h"

#include "base/params.h"
#include "base/text.h"

namespace ql::frame {

int msgBoxTimeoutMs(std::string_view value) {
  auto seconds = leadingInt(value);
  // "20" gives 20000 ms; "100" lies outside 1 to 99 and gives 0.
  return seconds >= 1 && seconds <= 99 ? static_cast<int>(seconds) * 1000 : 0;
}

bool parseUserLogin(std::string_view commandLine, UserLogin& out) {
  constexpr std::string_view key = "USERLOGIN=";
  // Only the search uses the upper-cased copy; the value is cut from the original line, so name
  // and password keep their case.
  auto at = toUpperAnsi(commandLine).find(key);
  if (at == std::string::npos) return false;
  auto from = at + key.size();
  auto end = commandLine.find(';', from);
  if (end == std::string_view::npos) return false;
  auto value = commandLine.substr(from, end - from);
  // Only the first comma splits: "Anna,ge,heim" gives the name "Anna" and the password "ge,heim".
  auto comma = value.find(',');
  out.name = std::string(value.substr(0, comma));
  out.password = comma == std::string_view::npos ? std::string() : std::string(value.substr(comma + 1));
  return true;
}

}  // namespace ql::frame

#pragma once
// The checker's settings file "pingla.ini": every key with its default, read and written, and
// the values whose text holds more than one field.
#include <string>
#include <string_view>
#include <vector>

namespace ql::checker {

inline constexpr std::string_view kIniFileName = "pingla.ini";
inline constexpr std::string_view kLogFileName = "pingla.clg";

struct PinglaSettings {
  // Main
  std::string windowPos, columnWidth;
  int showInTray = 0, askOnXClose = 0, closeWithQuillo = 0;
  // Check
  std::string checkAccounts;
  int checkIntervall = 5, checkAuto = 1, checkSilent = 0, checkOnStart = 0, checkAsk = 0;
  int checkNotWithQuillo = 0, checkResetUserCountdown = 0, checkOnlyWithDUN = 0;
  // NewMail
  int newMailIcon = 1, newMailMessage = 1, newMailLoad = 0;
  std::string newMailSound;
  int newMailBlink = 0, newMailStartQuillo = 0;
  std::string newMailProgramm;
  // Reset
  int resetOnTrayClick = 1, resetOnActivate = 1, resetOnCheck = 0, resetOnQuilloStart = 1;

  bool operator==(const PinglaSettings&) const = default;
};

// Lines of key "=" value, trimmed; keys case-sensitive; anything else ignored. Empty text: the defaults.
PinglaSettings parsePinglaIni(std::string_view text);
// The file as the checker writes it, in the sections "Main", "Check", "NewMail" and "Reset".
std::string pinglaIniText(const PinglaSettings& s);

// "CheckAccounts": names each followed by ","; a value lacking the last "," gets one.
std::string normalizedAccountList(std::string_view value);
// Whether `name` is one of the names of the list, compared whole and case-insensitively.
bool isAccountActive(std::string_view checkAccounts, std::string_view name);
// The stored form of the names marked active.
std::string accountListValue(const std::vector<std::string>& names);

// "NewMailSound": play flag ";" sound file ";" no-sound-card flag.
struct NewMailSound {
  bool play = false;
  std::string file;
  bool noSoundCard = false;
  bool operator==(const NewMailSound&) const = default;
};
NewMailSound parseNewMailSound(std::string_view value);
std::string newMailSoundValue(const NewMailSound& s);

// "NewMailProgramm": the flag ";" and the user's own command line (the rest, trimmed).
struct NewMailProgram {
  int flag = 0;
  std::string commandLine;
  bool operator==(const NewMailProgram&) const = default;
};
NewMailProgram parseNewMailProgram(std::string_view value);
std::string newMailProgramValue(const NewMailProgram& p);

}  // namespace ql::checker
